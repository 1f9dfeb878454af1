// The painter's width models: interpolation between samples, the plain
// pens' widths, the nib model, the ramp between widths, the tilt, speed and
// direction models of pen 12 and the calligraphy model of pens 14 and 15.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "draw_line/linewidth.h"
#include "linewidth_internal.h"
#include "draw_line/wpainter.h"
#include "tools/pagerange.h"
#include "tools/simplemath.h"
#include "tools/ulog.h"

namespace wd {

namespace {

constexpr int kMaxWidth = 872;
// Most points of one straight run, as for the segment drawers.
constexpr long kMaxLinePoints = 61440;
// Every integer up to this size is a float, and steps of one are exact.
constexpr int kExact = 1 << 24;

cv::Point2f normalised(const cv::Point2f& v, const cv::Point2f& zero) {
  const double n = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
  if (n <= 0 || !std::isfinite(n)) return zero;
  return cv::Point2f(static_cast<float>(v.x / n), static_cast<float>(v.y / n));
}

int clampInt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// std::lround of a double without the library call within the int32 range
// (where roundNearSmall is exact), the library beyond: the width models
// round a few values at every sample.
long lroundWidth(double v) {
  if (v > -2147483648.0 && v < 2147483648.0) return static_cast<long>(roundNearSmall(v));
  return std::lround(v);
}

// The coordinates of a and b rounded as lroundInline rounds them, all four
// at once: truncated, then moved by one away from zero where the fraction
// is a half or more. False (nothing set) unless all four lie within 2^22,
// where a float's fraction is exact.
bool roundEnds(const cv::Point2f& a, const cv::Point2f& b, int (&out)[4]) {
#if defined(__SSE2__)
  const __m128 v = _mm_setr_ps(a.x, a.y, b.x, b.y);
  const __m128 limit = _mm_set1_ps(4194304.0f);
  const __m128 inside = _mm_and_ps(_mm_cmplt_ps(v, limit), _mm_cmpgt_ps(v, _mm_sub_ps(_mm_setzero_ps(), limit)));
  if (_mm_movemask_ps(inside) != 15) return false;
  const __m128i t = _mm_cvttps_epi32(v);
  const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(t));
  // All bits set (-1) where the fraction is a half or more, either way.
  const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
  const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(_mm_sub_epi32(t, up), down));
  return true;
#else
  (void)a;
  (void)b;
  (void)out;
  return false;
#endif
}

// getLinePoints, inlined into the segment walk, which knows when its ends
// lie within 2^22 (endsExact): they are not checked again.
inline __attribute__((always_inline)) void walkLinePoints(int x0, int y0, int x1, int y1, bool endsExact,
                                                          std::vector<cv::Point2f>& out) {
  const long a = std::labs(static_cast<long>(x1) - x0);
  const long b = std::labs(static_cast<long>(y1) - y0);
  const long g = std::max(a, b);
  if (g + 1 > kMaxLinePoints) {
    out.clear();
    LOG_FIRST_N(ERROR, 3) << "getLinePoints: " << g + 1 << " points from (" << x0 << ", " << y0 << ") to (" << x1
                          << ", " << y1 << ") refused";
    return;
  }
  const long k = 2 * std::min(a, b);
  const long back = k - 2 * g;
  long err = k - g;
  // The points of the step-by-step walk, each one written in place: the
  // vector is sized without clearing it first (every point is overwritten),
  // so only points past its old size are made. The major axis steps every
  // point, the minor one when the error is not negative.
  out.resize(static_cast<size_t>(g + 1));
  cv::Point2f* o = out.data();
  const int sMajor = (a >= b ? x1 >= x0 : y1 >= y0) ? 1 : -1;
  const int sMinor = (a >= b ? y1 >= y0 : x1 >= x0) ? 1 : -1;
#if defined(__SSE2__)
  // Both ends within 2^24: every coordinate between them is a float and
  // steps of one are exact, so the point is kept as a pair of floats and
  // moved by the step of the major axis, or of both axes.
  auto exact = [](int v) { return static_cast<unsigned>(v) + static_cast<unsigned>(kExact) <= 2u * kExact; };
  if (endsExact || (exact(x0) && exact(y0) && exact(x1) && exact(y1))) {
    const float fMajor = static_cast<float>(sMajor), fMinor = static_cast<float>(sMinor);
    const __m128 alone = a >= b ? _mm_setr_ps(fMajor, 0, 0, 0) : _mm_setr_ps(0, fMajor, 0, 0);
    const __m128 both = a >= b ? _mm_setr_ps(fMajor, fMinor, 0, 0) : _mm_setr_ps(fMinor, fMajor, 0, 0);
    __m128 at = _mm_setr_ps(static_cast<float>(x0), static_cast<float>(y0), 0, 0);
    auto step = [&]() {
      if (err >= 0) {
        at = _mm_add_ps(at, both);
        err += back;
      } else {
        at = _mm_add_ps(at, alone);
        err += k;
      }
    };
    // Two points a pass, then the odd one.
    cv::Point2f* const end = o + g + 1;
    for (; end - o >= 2; o += 2) {
      _mm_storel_pi(reinterpret_cast<__m64*>(o), at);
      step();
      _mm_storel_pi(reinterpret_cast<__m64*>(o + 1), at);
      step();
    }
    if (o != end) _mm_storel_pi(reinterpret_cast<__m64*>(o), at);
    return;
  }
#else
  (void)endsExact;
#endif
  int major = a >= b ? x0 : y0, minor = a >= b ? y0 : x0;
  float* const first = a >= b ? &o[0].x : &o[0].y;
  float* const second = a >= b ? &o[0].y : &o[0].x;
  for (long i = 0; i <= g; ++i) {
    first[2 * i] = static_cast<float>(major);
    second[2 * i] = static_cast<float>(minor);
    major += sMajor;
    const bool step = err >= 0;
    minor += step ? sMinor : 0;
    err += step ? back : k;
  }
}

}  // namespace

void getLinePoints(int x0, int y0, int x1, int y1, std::vector<cv::Point2f>& out) {
  walkLinePoints(x0, y0, x1, y1, false, out);
}

std::vector<cv::Point> energyMinimizingCurve(const std::vector<cv::Point>& points, float alpha, float beta, int count) {
  std::vector<cv::Point2f> orig(points.begin(), points.end()), cur = orig;
  for (int r = 0; r < count; ++r) {
    std::vector<cv::Point2f> next = cur;
    for (size_t i = 1; i + 1 < cur.size(); ++i) {
      next[i] = cur[i] + alpha * (orig[i] - cur[i]) + beta * (cur[i - 1] - 2 * cur[i] + cur[i + 1]);
    }
    cur.swap(next);
  }
  std::vector<cv::Point> out;
  out.reserve(cur.size());
  for (size_t i = 0; i < cur.size(); ++i) {
    if (i > 0 && i + 1 < cur.size()) LOG(INFO) << "energy " << i << " " << (cur[i] - orig[i]);
    out.emplace_back(static_cast<int>(std::lround(cur[i].x)), static_cast<int>(std::lround(cur[i].y)));
  }
  return out;
}

std::vector<cv::Point2f> wPainter::getPointsOf2Points(cv::Point2f& control) {
  std::vector<cv::Point2f> out;
  getPointsOf2Points(control, out);
  return out;
}

void wPainter::getPointsOf2Points(cv::Point2f& control, std::vector<cv::Point2f>& out) {
  const cv::Point2f p0 = m_lastSample.position, p1 = m_curSample.position;
  if (m_smooth && m_samplePoints.size() >= 3) {
    out.clear();
    out.push_back(p0);
    const double e = std::max(0.5 / (static_cast<int>(cv::norm(p1 - p0)) + 1), 0.0001);
    for (double t = e; t <= 1.0; t += e) {
      const double u = 1 - t;
      const cv::Point2f b(static_cast<float>(u * u * p0.x + 2 * t * u * control.x + t * t * p1.x),
                          static_cast<float>(u * u * p0.y + 2 * t * u * control.y + t * t * p1.y));
      if (std::fabs(b.x - out.back().x) >= 1 || std::fabs(b.y - out.back().y) >= 1) out.push_back(b);
    }
    if (&out == &m_segmentPoints) m_segmentWalk = false;
    return;
  }
  // getLinePoints sets every point of out.
  int ends[4];
  // Ends that roundEnds takes lie within 2^22.
  const bool rounded = roundEnds(p0, p1, ends);
  if (!rounded) {
    ends[0] = static_cast<int>(lroundInline(p0.x));
    ends[1] = static_cast<int>(lroundInline(p0.y));
    ends[2] = static_cast<int>(lroundInline(p1.x));
    ends[3] = static_cast<int>(lroundInline(p1.y));
  }
  walkLinePoints(ends[0], ends[1], ends[2], ends[3], rounded, out);
  // Within 2^24 every point of the walk is a float of its own: no two in a
  // row are equal.
  if (&out == &m_segmentPoints) {
    m_segmentWalk = std::all_of(std::begin(ends), std::end(ends), [](int v) { return v >= -kExact && v <= kExact; });
  }
}

int wPainter::plainPenWidth() {
  const double t = m_tmpLineWidth, s = m_sizeFactor;
  if (m_penType == 0) {
    const long v = lroundWidth(t * 0.02 * s);
    return static_cast<int>(v > 3 ? 4 * (v - 1) : 4 * v);
  }
  return static_cast<int>(lroundWidth(t * 0.04 * s));
}

void wPainter::appendPlainRun(const std::vector<cv::Point2f>& run, int w) {
  w = std::min(w, kMaxWidth - m_widthMargin);
  m_lineWidthBit = w;
  if (m_penType == 11 && (w + m_circleExtra) % 2 == 0) {
    --w;
    m_lineWidthBit = w;
  }
  if (w >= kMaxWidth + 1) {
    w = kMaxWidth;
    m_lineWidthBit = w;
  }
  const float width = w < 1 ? 0.0f : static_cast<float>(w);
  const bool all = m_linePoints.empty();
  // A walk onto empty lists: every point, one run of the width.
  if (m_widthRunsWanted && all && m_lineWidths.empty() && &run == &m_segmentPoints && m_segmentWalk) {
    m_widthRuns.clear();
    if (!run.empty()) m_widthRuns.push_back(WidthRun{run.size(), width});
    for (size_t i = 0; i < run.size(); ++i) stampWidthRecorded(width);
    m_lineRuns = true;
    return;
  }
  for (const cv::Point2f& p : run) {
    if (!all && m_linePoints.back() == p) continue;
    m_linePoints.push_back(p);
    m_lineWidths.push_back(width);
    stampWidthRecorded(width);
  }
}

int wPainter::nibModelX1000(int pressure, int nib) {
  // The model is a function of the reading and the nib while the preset it
  // stores stays, and a call that finds that preset stored changes nothing:
  // a result taken once stands for the call. Readings out of the range go to
  // the model (it logs some).
  if (static_cast<unsigned>(pressure) >= static_cast<unsigned>(KELVO_PRESSURE_LEVEL)) {
    return getCorvelX1000Width(0, pressure, static_cast<float>(nib));
  }
  if (nib != m_nibMemoNib || m_nibMemo.empty()) {
    m_nibMemo.assign(KELVO_PRESSURE_LEVEL, INT_MIN);
    m_nibMemoNib = nib;
  }
  int& known = m_nibMemo[static_cast<size_t>(pressure)];
  if (known != INT_MIN && offset == m_nibMemoPreset[0] && factor_X1000[0] == m_nibMemoPreset[1] &&
      factor_X1000[1] == m_nibMemoPreset[2]) {
    return known;
  }
  known = getCorvelX1000Width(0, pressure, static_cast<float>(nib));
  m_nibMemoPreset[0] = offset;
  m_nibMemoPreset[1] = factor_X1000[0];
  m_nibMemoPreset[2] = factor_X1000[1];
  return known;
}

int wPainter::nibModelWidth(int pressure, int nib) {
  const double x = nibModelX1000(pressure, nib);
  return static_cast<int>(lroundWidth(0.001 * m_factorResize * m_sizeFactor * m_scale * x));
}

void wPainter::adjustLineWidthChangeSmoothPara(int target, int points) {
  const int l = m_pointStateInfo.preWidth;
  if (l == target) return;
  const int d = std::abs(l - target);
  const int c = m_pointStateInfo.sameWidthCount;
  int a = m_widthStepDown, b = m_widthStepUp;
  int& adjusted = l > target ? a : b;
  const int k = c < adjusted ? (c + points) / (d + 1) : points / d;
  adjusted = std::max(adjusted, k);
  m_widthStepDownScaled = m_sizeFactor * a;
  m_widthStepUpScaled = m_sizeFactor * b;
}

namespace {

// Whether some point of the run equals the point before it (the first one
// compared with `before`, when there is one), as floats compare.
bool repeatsAPoint(const cv::Point2f* run, size_t n, const cv::Point2f* before) {
  if (n == 0) return false;
  if (before != nullptr && *before == run[0]) return true;
  size_t i = 1;
#if defined(__SSE2__)
  // Four points and the four before them at a time: a point repeats when
  // both of its coordinates compare equal, so each lane is ANDed with its
  // neighbour in the pair, and any lane left set is a repeat.
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_cmpeq_ps(_mm_loadu_ps(&run[i].x), _mm_loadu_ps(&run[i - 1].x));
    const __m128 b = _mm_cmpeq_ps(_mm_loadu_ps(&run[i + 2].x), _mm_loadu_ps(&run[i + 1].x));
    const __m128 both = _mm_or_ps(_mm_and_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1))),
                                  _mm_and_ps(b, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1))));
    if (_mm_movemask_ps(both) != 0) return true;
  }
  for (; i + 2 <= n; i += 2) {
    const __m128 now = _mm_loadu_ps(&run[i].x), last = _mm_loadu_ps(&run[i - 1].x);
    const int equal = _mm_movemask_ps(_mm_cmpeq_ps(now, last));
    if ((equal & 3) == 3 || (equal & 12) == 12) return true;
  }
#endif
  for (; i < n; ++i) {
    if (run[i] == run[i - 1]) return true;
  }
  return false;
}

}  // namespace

void wPainter::rampWidths(const std::vector<cv::Point2f>& run, int w, int minClamp) {
  PointStateInfo& st = m_pointStateInfo;
  const size_t n = run.size();
  const size_t points = m_linePoints.size();
  int l = st.preWidth, c = st.sameWidthCount;
  const bool nearStart = m_nearStart;
  const int up = m_widthStepUpScaled, down = m_widthStepDownScaled;
  auto widthOf = [&](int level) { return static_cast<float>(clampInt(level, minClamp, kMaxWidth)); };
  // A point equal to the last one kept replaces that one's width instead of
  // being added; such runs take the widths point by point.
  // A walk between two samples repeats no point of its own.
  const bool walk = &run == &m_segmentPoints && m_segmentWalk;
  if (walk ? n > 0 && points > 0 && m_linePoints.back() == run[0]
           : repeatsAPoint(run.data(), n, points > 0 ? &m_linePoints.back() : nullptr)) {
    for (const cv::Point2f& p : run) {
      if (l == w) {
        ++c;
      } else if (l < w && nearStart) {
        l = w;
        ++c;
      } else if (c >= (l < w ? up : down)) {
        l += l < w ? 1 : -1;
        c = 1;
      } else {
        ++c;
      }
      const float width = widthOf(l);
      if (!m_linePoints.empty() && m_linePoints.back() == p) {
        m_lineWidths.back() = width;
      } else {
        m_linePoints.push_back(p);
        m_lineWidths.push_back(width);
      }
      stampWidthRecorded(width);
    }
    st.preWidth = l;
    st.sameWidthCount = c;
    return;
  }
  // Otherwise the widths go level by level: a point steps the width by one
  // toward w when its count has reached the step (and the count starts again
  // at 1), else it counts on; near the start a wider w is taken at once; at
  // w the count runs on. lay(i, count, width) takes each stretch of points
  // of one width, in order.
  auto ramp = [&](auto lay) {
    for (size_t i = 0; i < n;) {
      if (l == w) {
        lay(i, n - i, widthOf(l));
        c += static_cast<int>(n - i);
        break;
      }
      if (l < w && nearStart) {
        l = w;  // the point is counted at w on the next pass
        continue;
      }
      const int step = l < w ? up : down;
      if (c >= step) {
        l += l < w ? 1 : -1;
        c = 1;
        lay(i++, 1, widthOf(l));
        continue;
      }
      // The points that count on before the next step.
      const size_t k = std::min(static_cast<size_t>(step - c), n - i);
      lay(i, k, widthOf(l));
      c += static_cast<int>(k);
      i += k;
    }
    st.preWidth = l;
    st.sameWidthCount = c;
  };
  // A walk onto empty lists, when runs are wanted: the widths are kept as
  // runs of one width and nothing is listed.
  if (m_widthRunsWanted && points == 0 && m_lineWidths.empty() && walk) {
    m_widthRuns.clear();
    ramp([&](size_t, size_t count, float width) {
      if (!m_widthRuns.empty() && m_widthRuns.back().width == width) {
        m_widthRuns.back().count += count;
      } else {
        m_widthRuns.push_back(WidthRun{count, width});
      }
      for (size_t j = 0; j < count; ++j) stampWidthRecorded(width);
    });
    m_lineRuns = true;
    return;
  }
  // The run is copied in whole; its widths are laid out in a kept scratch
  // vector and appended at once: growing the list itself would first clear
  // every new width.
  m_linePoints.insert(m_linePoints.end(), run.begin(), run.end());
  if (m_rampScratch.size() < n) m_rampScratch.resize(n);
  float* const out = m_rampScratch.data();
  ramp([out](size_t i, size_t count, float width) {
    if (count == 1) {
      out[i] = width;
    } else {
      linewidth_detail::fillWidths(out + i, count, width);
    }
  });
  m_lineWidths.insert(m_lineWidths.end(), out, out + n);
  for (size_t i = 0; i < n; ++i) stampWidthRecorded(out[i]);
}

void wPainter::adjustLineWidthByTiltAngle(float t) {
  const float f = m_curBrush.tiltFactor;
  m_tmpLineWidth = std::max(static_cast<int>((1 - std::min(f * t, 0.8f)) * m_thickness), 100);
}

float wPainter::adjustLineWidthBySpeed(std::vector<cv::Point2f>& run) {
  if (m_curBrush.speedAdjustOn == 0) return static_cast<float>(m_tmpLineWidth);
  LOG(ERROR) << "m_tmpLineWidth  1         " << m_tmpLineWidth;
  const float r = run.empty() ? 0.0f : static_cast<float>(cv::norm(run.back() - run.front()));
  if (m_curBrush.speedSmoothOn != 0) {
    const float s = (1 - m_speedAlpha) * m_speedDistance + m_speedAlpha * r;
    if (s <= 10) {
      LOG(ERROR) << "m_tmpLineWidth" << m_tmpLineWidth;
    } else if (s >= 250) {
      m_tmpLineWidth = static_cast<int>(m_tmpLineWidth * 0.2);
      LOG(ERROR) << "m_tmpLineWidth " << m_tmpLineWidth << ", speedFactor " << 0.2;
    } else {
      const double x = std::min(std::max((s - 10) / 240.0, 0.0), 1.0);
      const double factor = 1 - 0.8 * std::sqrt(1 / (1 + std::exp(-3 * (x - 0.5))));
      m_tmpLineWidth = static_cast<int>(factor * m_tmpLineWidth);
      LOG(ERROR) << "m_tmpLineWidth " << m_tmpLineWidth << "    1 + s * (-0.8) " << factor;
    }
  }
  m_speedDistance = r;
  return static_cast<float>(m_tmpLineWidth);
}

float wPainter::adjustLineWidthByMoveDir(std::vector<cv::Point2f>& run, cv::Point2f& tiltDir) {
  const cv::Point2f up(0, 1);
  const cv::Point2f d = run.size() < 2 ? up : normalised(run.back() - run.front(), up);
  const cv::Point2f m(d.x, -d.y);
  m_curSample.dirX = m_lastSample.dirX = m.x;
  m_curSample.dirY = m_lastSample.dirY = m.y;
  const cv::Point2f v = normalised(m, up);
  const cv::Point2f t = normalised(tiltDir, up);
  const float q = v.dot(t);
  const int mode = m_curBrush.moveDirMode;
  if (mode == 2) {
    const float qp = std::max(q, 0.0f);
    const float factor = 1 + qp * m_curBrush.moveDirFactor;
    m_tmpLineWidth = static_cast<int>(factor * m_tmpLineWidth);
    ulog(ULOG_ERROR, "2   tiltDir ----- vDot  %f, newFactorSize %f", qp, factor);
  } else if (mode == 1) {
    const float factor = 2 - std::fabs(q) * m_curBrush.moveDirFactor;
    m_tmpLineWidth = static_cast<int>(factor * m_tmpLineWidth);
    ulog(ULOG_ERROR, "1  tiltDir ----- vDot  %f, newFactorSize %f", std::fabs(q), factor);
  } else {
    LOG_FIRST_N(ERROR, 1) << "bad mode " << mode;
  }
  return static_cast<float>(m_tmpLineWidth);
}

int wPainter::calligraphyWidth(const std::vector<cv::Point2f>& run, int w, int pressure, int nib, bool isFirst) {
  PointStateInfo& st = m_pointStateInfo;
  if (isFirst) {
    const int m = nibModelWidth(4095, nib);
    m_calliMaxWidth = m;
    m_calliMinWidth = static_cast<int>(std::lround(m * m_curBrush.thinStrokeRatio));
  }
  getCalligraphyDir(isFirst);
  const cv::Point2f zero(0, 0);
  const cv::Point2f d =
      run.size() >= 2 && run.back() != run.front() ? normalised(run.back() - run.front(), zero) : zero;
  m_curSample.dirX = d.x;
  m_curSample.dirY = -d.y;
  const cv::Point2f v =
      normalised(0.7f * cv::Point2f(d.x, -d.y) + 0.3f * cv::Point2f(m_lastSample.dirX, m_lastSample.dirY), zero);
  const cv::Point2f nibDir = normalised(m_nibDir, cv::Point2f(0, 1));
  const float q = v.dot(nibDir);
  if (q < 0) {
    const double x = nibModelX1000(pressure, nib);
    w = static_cast<int>(m_calliMinWidth * (1 + 0.7 * 0.001 * x / nib));
    ++st.dirAgainstCount;
    st.dirWithCount = 0;
    m_dirFlipped = false;
  } else {
    w = std::max(m_calliMinWidth, static_cast<int>(std::lround(q * w)));
    const int before = st.dirWithCount++;
    if (before >= 1 && st.dirAgainstCount >= 4) {
      st.dirAgainstCount = 0;
      m_dirFlipped = true;
    } else {
      m_dirFlipped = false;
    }
  }
  if (m_dirQueue.empty()) m_dirQueue.push(v);
  if (m_curSample.position != m_lastSample.position) m_dirQueue.push(v);
  w = std::max(w, m_minWidth);
  m_lineWidthBit = w;
  if (isFirst) {
    st.preWidth = w;
    st.sameWidthCount = 0;
  }
  if (m_dirFlipped) {
    const cv::Point2f f = normalised(m_dirQueue.front(), cv::Point2f(0, 1));
    const cv::Point2f b = normalised(m_dirQueue.back(), cv::Point2f(0, 1));
    if (f.dot(b) < 0) st.preWidth = w;
  } else {
    adjustLineWidthChangeSmoothPara(w, static_cast<int>(run.size()));
  }
  return w;
}

// The width step shared by the painter builds: stamp points and widths of a run.
bool wPainter::computeStampWidths(cv::Mat&, std::vector<cv::Point2f>& run, bool isFirst) {
  const int n = static_cast<int>(run.size());
  const int pressure = (m_curSample.pressure + m_lastSample.pressure) / 2;
  const double r = m_factorResize;
  auto thicknessOverResize = [&]() {
    return r > 0 && r != 1 ? m_tmpLineWidth / r : static_cast<double>(m_tmpLineWidth);
  };
  auto startRamp = [&](int w) {
    m_lineWidthBit = w;
    if (isFirst) {
      m_pointStateInfo.preWidth = w;
      m_pointStateInfo.sameWidthCount = 0;
    }
  };
  switch (m_penType) {
    case 0:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
      appendPlainRun(run, plainPenWidth());
      break;
    case 1:
    case 2:
    case 16: {
      int nib = static_cast<int>(lroundWidth(thicknessOverResize() * 0.01)) + (m_penType == 16 ? 0 : 3);
      nib = std::max(nib, 1);
      const int w = std::max(nibModelWidth(pressure, nib), m_scale);
      startRamp(w);
      adjustLineWidthChangeSmoothPara(w, n);
      rampWidths(run, w, 0);
      break;
    }
    case 12: {
      const double a0 = std::atan2(static_cast<double>(m_curSample.tiltY), static_cast<double>(m_curSample.tiltX));
      const double a = a0 < 0 ? a0 + 2 * CV_PI : a0;
      cv::Point2f tiltDir(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
      if (m_curBrush.tiltFactor != 0) {
        const double t = std::sqrt(static_cast<double>(m_curSample.tiltX) * m_curSample.tiltX +
                                   static_cast<double>(m_curSample.tiltY) * m_curSample.tiltY);
        const double u = (std::max(90 - std::min(t, 90.0), 30.0) - 30) * 1.5 / 90;
        adjustLineWidthByTiltAngle(static_cast<float>(u));
      }
      adjustLineWidthBySpeed(run);
      adjustLineWidthByMoveDir(run, tiltDir);
      int w = m_curBrush.nibModelOn != 0
                  ? nibModelWidth(pressure, std::max(1, static_cast<int>(lroundWidth(thicknessOverResize() * 0.01))))
                  : plainPenWidth();
      w = std::max(w, m_minWidth);
      startRamp(w);
      adjustLineWidthChangeSmoothPara(w, n);
      rampWidths(run, w, 8);
      break;
    }
    case 14:
    case 15: {
      const int nib = std::max(1, static_cast<int>(lroundWidth(thicknessOverResize() * 0.01)));
      int w = m_curBrush.nibModelOn != 0 ? nibModelWidth(pressure, nib) : plainPenWidth();
      m_lineWidthBit = w;
      w = calligraphyWidth(run, w, pressure, nib, isFirst);
      rampWidths(run, w, 0);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace wd
