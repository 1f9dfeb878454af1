// The packed generations' segment collectors: for each segment of a stroke,
// the dots of the disc and square pens appended to the drawing context's dot
// lists with their widths (the pressure pens' width stepping point by point
// towards the pressure's), the pencil and the speed pen stamped straight into
// the packed target, the grid and dash pens drawn into it as bytes, and the
// marker's caps. Takes the segment's records (or a whole stroke's samples),
// the stroke's state and the packed target; gives the dots, the bits and the
// state the next segment starts from.
#include "draw_line/collectdrawpoints.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "bytestamps.h"
#include "dotlists.h"
#include "linewidth_internal.h"
#include "markercaps.h"
#include "packedstamps.h"
#include "segmentstart.h"
#include "draw_line/cimage.h"
#include "draw_line/drawline.h"
#include "draw_line/drawpara.h"
#include "draw_line/linewidth.h"
#include "draw_line/pentip.h"

using namespace drawline_detail;

namespace {

// Widest collected dot, in sub-pixels.
constexpr int kMaxDotWidth = 872;

// The mean pressure of a segment as a 16-bit reading, out-of-range readings kept out of range.
uint16_t meanPressure(const PointInfo2Draw* p1, const PointInfo2Draw* p2) {
  const int64_t mean = (static_cast<int64_t>(p1->pressure) + p2->pressure) / 2;
  return mean < 0 || mean > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(mean);
}

int pressureBase(const PointInfo2Draw* p2, double factor) {
  const int t = factor > 0 && factor != 1 ? roundToInt(p2->thickness / factor) : p2->thickness;
  return std::max(hundredths(t), -2) + 3;
}

// The dot width S of pens 0, 5, 8, 9, 10 and 11 (negative for a negative
// thickness; the dots take 0).
[[gnu::always_inline]] inline int fixedDotWidth(int pen, int thickness, int scale) {
  int S;
  if (pen == 0) {
    const int U = roundToInt(thickness * 0.02 * scale);
    S = static_cast<int>(std::min<int64_t>(4LL * (U > 3 ? U - 1 : U), kMaxDotWidth));
  } else {
    S = roundToInt(thickness * 0.04 * scale);
  }
  S = std::min(S, 869);
  if (pen == 11) S = S >= 0 ? S & ~1 : -((-S + 1) & ~1);
  return S;
}

// What both collectors share: everything but where the points come from and
// the width model of pens 1 and 2 (widthOf: the target width S, then stepping).
// dots(overwrite, widthRun) appends the segment's dots, widthRun as
// appendLineDots takes it.
template <typename Dots, typename PressurePen>
void collect(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state,
             CIMAGE* mask, Segment& s, kelvoPoint* pts, int scale, bool outside, int hold, bool isEnd, Dots&& dots,
             PressurePen&& pressurePen) {
  const int pen = p2->penType;
  if (pen < 0 || pen > 11) return;
  // Dot coordinates are 16-bit: a target whose bit rows do not fit is refused.
  if (target != nullptr && (static_cast<int64_t>(target->width) * 8 > INT16_MAX + 1)) {
    LOG_FIRST_N(ERROR, 3) << "collectDrawPoints target too wide for 16-bit dots " << target->width;
    return;
  }
  switch (pen) {
    case 1:
    case 2:
      pressurePen();
      return;
    case 3:
      gridPoints(target, mask, pts, s.n, s, p2->penColor);
      noteInk(para, target, 0, 0, INT_MAX, INT_MAX);  // anywhere, as far as the box tells
      return;
    case 4:
      dashPoints(target, mask, pts, s.n, state);
      noteInk(para, target, 0, 0, INT_MAX, INT_MAX);
      return;
    case 6:
    case 7:
      holdDiscPoints(para, target, pts, s.n, p1, p2, state, s, scale, hold, outside);
      return;
    default:
      break;
  }
  // Pens 0, 5, 8, 9, 10 and 11: dots of one width.
  const int S = fixedDotWidth(pen, p2->thickness, scale);
  const int width = std::max(S, 0);
  para.maxDotWidth = std::max(para.maxDotWidth, width);
  dots(false, [width](int remaining) { return WidthRun{width, remaining}; });
  if (pen != 11) return;
  // The views are made only for a cap: most segments draw none.
  markerCaps(p1, p2, state, isEnd, true, [&](cv::Point at, cv::Point away) {
    drawTangentRectangle4x4bit(para, cimage2Mat(target), cimage2Mat(mask), at, away, S + 1, p2->penColor, false,
                               state->straightLineFlag != 0);
    // The cap's corners lie within its diameter (and 6.4) of `at`.
    noteSubpixelInk(para, target, at, std::max(S + 1, 1) + 16);
  });
}

// Pens 1 and 2: a segment's dots for the width r that its pressure maps to:
// the target width S, stepped towards point by point from the width the
// state holds (a stroke's first segment starts at S). dots(widthRun) appends
// them, widthRun as appendLineDots takes it.
template <typename Dots>
[[gnu::always_inline]] inline void pressureDots(PointStateInfo* state, bool first, int r, int scale, double factor,
                                                Dots&& dots) {
  const int S = std::max(static_cast<int>(std::min<int64_t>(4LL * scale * scaledWidth(r, factor), INT32_MAX)), 4);
  if (first) {
    state->preWidth = S;
    state->sameWidthCount = 0;
  }
  const bool gradual = scale * factor > 1.5;
  int w = state->preWidth, same = state->sameWidthCount;
  dots([&](int remaining) {
    // One point as the hold takes it ...
    if (w > S) {
      if (same > 6) {
        --w;
        same = 0;
      } else {
        ++same;
      }
    } else if (w < S) {
      if (!gradual) {
        w = S;
      } else if (same > 1) {
        ++w;
        same = 0;
      } else {
        ++same;
      }
    }
    // ... and the points after it that keep its width: all of them at the
    // target, else those before the count passes the hold (6 narrowing, 1
    // widening gradually); none before a jump to a wider target.
    int more = 0;
    if (w == S) {
      more = remaining - 1;
    } else if (w > S || gradual) {
      more = std::min(std::max((w > S ? 7 : 2) - same, 0), remaining - 1);
      same += more;
    }
    return WidthRun{std::min(std::max(w, 0), kMaxDotWidth), 1 + more};
  });
  state->preWidth = w;
  state->sameWidthCount = same;
}

}  // namespace

void collectDrawPoints(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2,
                       PointStateInfo* state, CIMAGE* mask, bool keepDarkerSwitch, kelvoPoint* scratch, int scale,
                       bool outside, double factor) {
  if (!usable(p1, p2, state, scratch)) return;
  Segment s = beginSegment(p1, p2, state, keepDarkerSwitch);
  // The dot pens' points go straight into the dot lists; the others' into
  // the scratch buffer.
  const int pen = p2->penType;
  const bool scratchPen = pen == 3 || pen == 4 || pen == 6 || pen == 7;
  s.n = scratchPen ? layOutLine(p1, p2, scratch) : segmentPointCount(p1, p2);
  s.line = scratchPen;
  auto dots = [&](bool overwrite, auto&& widthRun) { appendLineDots(para, p1, p2, s.n, overwrite, widthRun); };
  collect(para, target, p1, p2, state, mask, s, scratch, scale, outside, 6, p2->pointIndex == -1, dots, [&]() {
    const int base = std::min(std::max(pressureBase(p2, factor), 0), 255);
    const int r = linewidth_detail::pressureMapWidth(s.first, p2->walcomEmrType, 0, meanPressure(p1, p2),
                                                     static_cast<uint8_t>(base));
    pressureDots(state, s.first, r, scale, factor, [&](auto&& widthRun) { dots(true, widthRun); });
  });
}

bool collectStrokeDots(DRAW_PARA& para, CIMAGE* target, CIMAGE* mask, kelvoPoint* scratch,
                       const std::vector<cv::Point>& points, const std::vector<uint16_t>& pressures,
                       int missingPressure, PointInfo2Draw*& prev, PointInfo2Draw*& cur, PointStateInfo* state,
                       int scale, double factor, int stampStep) {
  const size_t count = points.size();
  if (count < 3 || prev == nullptr || cur == nullptr || state == nullptr || scratch == nullptr) return false;
  // The pressure pens and the pens of one dot width, whose records differ
  // only by the point; a target too wide is refused (and logged) segment by
  // segment.
  const int pen = prev->penType;
  const bool pressurePen = pen == 1 || pen == 2;
  const bool oneWidth = pen == 0 || pen == 5 || (pen >= 8 && pen <= 11);
  if ((!pressurePen && !oneWidth) || cur->penType != pen || cur->thickness != prev->thickness ||
      cur->walcomEmrType != prev->walcomEmrType)
    return false;
  if (target != nullptr && static_cast<int64_t>(target->width) * 8 > INT16_MAX + 1) return false;
  // Lists out of step take their dots one by one.
  GrowList<kelvoPoint>& dotPoints = para.dotPoints;
  GrowList<float>& dotWidths = para.dotWidths;
  if (dotPoints.size() != dotWidths.size()) return false;
  const StrokeSamples samples{points.data(), pressures.data(), pressures.size(), count, missingPressure};
  auto take = [&samples](PointInfo2Draw* r, size_t i) { samples.take(r, i); };
  // The first segment sets the stroke's state and widths up.
  take(cur, 1);
  collectDrawPoints(para, target, prev, cur, state, mask, false, scratch, scale, false, factor);
  std::swap(prev, cur);
  PointInfo2Draw* p1 = prev;
  PointInfo2Draw* p2 = cur;
  // The lists grow a stretch at a time (up to their capacity), the first
  // `used` dots being the stroke's, and are cut back to them at the end.
  size_t used = dotPoints.size();
  // lay(repeat, n) writes a segment's n dots after the first `used` and
  // gives the new count.
  auto placeBy = [&](int n, auto&& lay) {
    if (n <= 0) return;
    const bool repeat = repeatsLastDot(para, used, p1);
    const size_t need = (repeat ? used - 1 : used) + static_cast<size_t>(n);
    if (need > dotPoints.size()) {
      const size_t room = std::max(need, std::min(dotPoints.capacity(), dotWidths.capacity()));
      dotPoints.resize(room);
      dotWidths.resize(room);
    }
    used = lay(repeat, n);
  };
  auto place = [&](int n, bool overwrite, auto&& widthRun) {
    placeBy(n, [&](bool repeat, int k) { return placeLineDots(para, used, repeat, p1, p2, k, overwrite, widthRun); });
  };
  if (oneWidth) {
    // One width for every dot (the first segment has noted it as the
    // largest). A marker's segment that draws a cap goes the whole way, the
    // lists cut back to the stroke's dots first.
    const int width = std::max(fixedDotWidth(pen, p1->thickness, scale), 0);
    const auto widthRun = [width](int remaining) { return WidthRun{width, remaining}; };
    // A stamping at a step of more than one reads only every step-th dot:
    // the segments without a cap write only those and their last.
    const size_t every = static_cast<size_t>(std::max(stampStep, 1));
    for (size_t i = 2; i < count; ++i) {
      take(p2, i);
      if (pen == 11 && (i + 1 == count || startCapDue(state, p2))) {
        dotPoints.resize(used);
        dotWidths.resize(used);
        collectDrawPoints(para, target, p1, p2, state, mask, false, scratch, scale, false, factor);
        used = dotPoints.size();
      } else if (every > 1) {
        placeBy(segmentPointCount(p1, p2), [&](bool repeat, int k) {
          return placeEveryLineDot(para, used, repeat, p1, p2, k, width, every);
        });
      } else {
        place(segmentPointCount(p1, p2), false, widthRun);
      }
      std::swap(p1, p2);
    }
  } else {
    // What the pressure pens' segments share: the pressure row of the pen's
    // line width, listed by the first lookup of it.
    const WalcomEmrType emr = p1->walcomEmrType;
    const auto base = static_cast<uint8_t>(std::min(std::max(pressureBase(p1, factor), 0), 255));
    linewidth_detail::PressureRow row = linewidth_detail::listedPressureRow(emr, base);
    for (size_t i = 2; i < count; ++i) {
      take(p2, i);
      const uint16_t pressure = meanPressure(p1, p2);
      const int r = row.slots != nullptr ? linewidth_detail::rowWidth(row, false, emr, 0, pressure, base)
                                         : linewidth_detail::pressureMapWidth(false, emr, 0, pressure, base);
      if (row.slots == nullptr) row = linewidth_detail::listedPressureRow(emr, base);
      const int n = segmentPointCount(p1, p2);
      pressureDots(state, false, r, scale, factor, [&](auto&& widthRun) { place(n, true, widthRun); });
      std::swap(p1, p2);
    }
  }
  dotPoints.resize(used);
  dotWidths.resize(used);
  prev = p1;
  cur = p2;
  return true;
}

void collectDrawPoints20250328(DRAW_PARA& para, CIMAGE* target, PointInfo2Draw* p1, PointInfo2Draw* p2,
                               PointStateInfo* state, CIMAGE* mask, bool keepDarkerSwitch, kelvoPoint* scratch,
                               int scale, bool outside, double factor) {
  if (!usable(p1, p2, state, scratch)) return;
  Segment s = beginSegment(p1, p2, state, keepDarkerSwitch);
  s.n = copySegmentPoints(para, scratch);
  const int v = para.isLastSegment ? 3 : 11;
  const bool isEnd = p2->pointIndex == -1 || p2->pointIndex == -2;
  auto dots = [&](bool overwrite, auto&& widthRun) {
    for (int i = 0; i < s.n;) {
      const WidthRun run = widthRun(s.n - i);
      for (const int end = i + run.count; i < end; ++i) addDot(para, scratch[i], run.width, overwrite);
    }
  };
  collect(para, target, p1, p2, state, mask, s, scratch, scale, outside, v, isEnd, dots, [&]() {
    const int x = getCorvelX1000Width(p2->walcomEmrType, 0, p2->pressure, pressureBase(p2, factor));
    const int S = std::max(roundToInt(scale * 0.001 * 4 * factor * x), 4);
    int down = v, up = 1;
    if (s.first) {
      state->preWidth = S;
      state->sameWidthCount = 0;
    } else {
      const int64_t c = state->sameWidthCount, d = static_cast<int64_t>(state->preWidth) - S, n = s.n;
      if (d > 0) {
        down = static_cast<int>(std::max<int64_t>(c < v ? (c + n) / (d + 1) : n / d, v));
      } else if (d < 0) {
        up = static_cast<int>(std::max<int64_t>(c <= 0 ? (c + n) / (-d + 1) : n / -d, 1));
      }
    }
    for (int i = 0; i < s.n; ++i) {
      int w = state->preWidth;
      if (w > S && state->sameWidthCount > down) {
        --w;
        state->sameWidthCount = 1;
      } else if (w < S && state->sameWidthCount > up) {
        ++w;
        state->sameWidthCount = 1;
      } else {
        ++state->sameWidthCount;
      }
      addDot(para, scratch[i], std::min(std::max(w, 0), kMaxDotWidth), true);
      state->preWidth = w;
    }
  });
}
