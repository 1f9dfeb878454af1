#include "draw_line/points2line.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <exception>
#include <mutex>
#include <sstream>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "packedoutlinefill.h"
#include "pentip_internal.h"
#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/drawline.h"
#include "draw_line/drawshadow.h"
#include "draw_line/renderimage.h"
#include "draw_line/sparsetrail.h"
#include "draw_line/trailcontours.h"
#include "draw_line/wpainter.h"
#include "draw_line/writedisable.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

namespace {

constexpr int kMissingPressure = 2000;
constexpr int kMaxDotWidth = 872;
// Bit-image margins: 32 bytes (256 sub-pixel columns) left and right, 128 rows
// top and bottom.
constexpr int kMarginBits = 256;
constexpr int kMarginRows = 128;
const cv::Point kUnbuilt(9999, 9999);
// Largest traced region (in bits) handed to the contour finder with a label
// byte per pixel.
constexpr int64_t kFastFinderPixels = int64_t{1} << 20;

struct RectText {
  const cv::Rect& r;
};
std::ostream& operator<<(std::ostream& os, const RectText& t) {
  return os << "[" << t.r.width << " x " << t.r.height << " from (" << t.r.x << ", " << t.r.y << ")]";
}

bool isShadow(const TrailContainer& t) { return isTitleTrail(t) || isLinkTrail(t); }

int effectivePenType(const TrailContainer& t) {
  if (t.penType == 11 && !(t.rrd.predictName == "others" || t.m_points.size() == 2)) return 5;
  return t.penType;
}

void fillRecord(PointInfo2Draw& p, const TrailContainer& t, int penType) {
  p.walcomEmrType = t.walcomEmrType;
  p.thickness = t.m_thickness;
  p.penColor = t.penColor == 255 ? 0 : t.penColor;
  p.penType = penType;
}

void setBox(TrailContainer& t, const cv::Rect& r) {
  t.rrd.upLeftPointX = r.x;
  t.rrd.upLeftPointY = r.y;
  t.rrd.downRightPointX = r.x + r.width - 1;
  t.rrd.downRightPointY = r.y + r.height - 1;
}

bool segmentOutsideClip(const cv::Rect& clip, const PointInfo2Draw& a, const PointInfo2Draw& b) {
  const cv::Rect span = getPointsRect(std::vector<cv::Point>{{a.x, a.y}, {b.x, b.y}});
  const cv::Rect hit = biggerRect(span, 100) & clip;
  return hit.width < 1 || hit.height < 1 || hit.area() < 1;
}

// Whether a segment lies apart from the redraw's clip; without a clip (the
// common case, tested inline) none does.
[[gnu::always_inline]] inline bool segmentOutside(const cv::Rect& clip, const PointInfo2Draw& a,
                                                  const PointInfo2Draw& b) {
  return clip.width > 0 && clip.height > 0 && segmentOutsideClip(clip, a, b);
}

// The stroke's outline, hierarchy and compressed rows, taken out of it while
// a new outline is traced.
struct OldOutline {
  std::vector<std::vector<cv::Point2f>> contours;
  std::vector<cv::Vec4i> hierarchy;
  std::vector<std::vector<int16_t>> rows;
};

OldOutline takeOutline(TrailContainer& trail) {
  OldOutline old{std::move(trail.m_contoursSrc), std::move(trail.m_hierarchy), std::move(trail.m_compressRows)};
  trail.m_contoursSrc.clear();
  trail.m_hierarchy.clear();
  trail.m_compressRows.clear();
  return old;
}

// Puts the old outline back (m_renderFlag 1); the box becomes the union of its
// rectangle and the points' rectangle grown by 100.
void restoreOutline(TrailContainer& trail, OldOutline&& old, const cv::Rect& pointsRect) {
  trail.m_contoursSrc = std::move(old.contours);
  trail.m_hierarchy = std::move(old.hierarchy);
  trail.m_compressRows = std::move(old.rows);
  trail.m_renderFlag = 1;
  const cv::Rect a = getContourRect(trail);
  const cv::Rect b = biggerRectNotSafe(pointsRect, 100);
  const bool aEmpty = a.width < 1 || a.height < 1, bEmpty = b.width < 1 || b.height < 1;
  setBox(trail, aEmpty ? b : (bEmpty ? a : (a | b)));
}

// A marker stroke with two stored fill directions starts and ends along them.
void takeMarkerDirections(const TrailContainer& trail, PointStateInfo& state, const char* logText) {
  if (trail.m_MarkPenDFillDir.size() != 2) return;
  const cv::Point2f a = trail.m_MarkPenDFillDir[0], b = trail.m_MarkPenDFillDir[1];
  state.preStateX = static_cast<int>(a.x);
  state.preStateY = static_cast<int>(a.y);
  state.difEndPointX = static_cast<int>(b.x);
  state.difEndPointY = static_cast<int>(b.y);
  state.fillDirFlag = 1;
  LOG_INFO_KEPT << "[" << a.x << ", " << a.y << "]" << logText << "[" << b.x << ", " << b.y << "]";
  if (trail.rrd.predictName == "straightLine") state.straightLineFlag = 1;
}

// The two records of a driver, previous and current (the first one at the
// first point), and the end state of the stroke; a marker takes its stored
// fill directions.
struct SegmentRecords {
  PointInfo2Draw rec[2];
  PointStateInfo state;
  PointInfo2Draw* prev = &rec[0];
  PointInfo2Draw* cur = &rec[1];
  SegmentRecords(const TrailContainer& trail, const std::vector<cv::Point>& points, int pen, int firstPressure,
                 const char* markerLog) {
    for (PointInfo2Draw& r : rec) fillRecord(r, trail, pen);
    rec[0].x = points[0].x;
    rec[0].y = points[0].y;
    rec[0].pointIndex = 0;
    rec[0].pressure = firstPressure;
    setEndPointStateInfo(pen, points, state);
    if (pen == 11) takeMarkerDirections(trail, state, markerLog);
  }
  SegmentRecords(const SegmentRecords&) = delete;
  SegmentRecords& operator=(const SegmentRecords&) = delete;
};

// A circle mask as the stamping uses it, looked up once per disc width and
// phase.
struct StampMask {
  bool usable = false;
  const cv::Mat* mat = nullptr;
  cv::Point offset;
  PackedMaskRuns* runs = nullptr;  // for a packed target only
  // Largest stamp corner (bytes, rows) that keeps the mask inside the target.
  int maxX = -1, maxY = -1;
  // Where the mask of a dot at sub-pixel (x, y) lands (bytes, rows).
  cv::Point at(int x, int y) const { return cv::Point(offset.x + (x >> 3), offset.y + y); }
  bool inside(cv::Point p) const {
    return static_cast<unsigned>(p.x) <= static_cast<unsigned>(maxX) &&
           static_cast<unsigned>(p.y) <= static_cast<unsigned>(maxY);
  }
};

// The mask of (phase, w) for a target of `bounds`; built when its slot is
// not yet. Not usable when the width has no slot or no mask.
StampMask stampMask(DRAW_PARA& para, int phase, int w, bool packed, const cv::Size& bounds) {
  StampMask r;
  if (w >= static_cast<int>(g_circlesMatOffsetPointsVector[phase].size())) return r;
  if (g_circlesMatOffsetPointsVector[phase][w] == kUnbuilt) getPartCircle(para, w);
  const cv::Mat& m = g_circlesMatVector[phase][w];
  const cv::Point off = g_circlesMatOffsetPointsVector[phase][w];
  // A mask is a 2-D image: empty exactly when it has no data, rows or columns.
  if (m.data == nullptr || m.rows <= 0 || m.cols <= 0 || off == kUnbuilt) return r;
  r.usable = true;
  r.mat = &m;
  r.offset = off;
  r.maxX = bounds.width - m.cols;
  r.maxY = bounds.height - m.rows;
  if (packed) {
    PackedMaskRuns& runs = para.circleRuns[static_cast<size_t>(phase) * CIRCLE_MASK_WIDTHS + w];
    if (runs.source != m.data || runs.maskRows != m.rows || runs.maskCols != m.cols)
      runs = packedMaskRuns(m, 16 * (m.cols / 16));
    r.runs = &runs;
  }
  return r;
}

// The cover table of width w, emptied when the masks it was learnt from have
// been replaced since.
StampCover& coverTable(DRAW_PARA& para, int w) {
  StampCover& t = para.stampCover[static_cast<size_t>(w)];
  bool same = !t.known.empty();
  for (int p = 0; p < CIRCLE_MASK_PHASES && same; ++p) same = t.sources[p] == g_circlesMatVector[p][w].data;
  if (!same) {
    t.known.assign(StampCover::ENTRIES, StampCover::UNKNOWN);
    for (int p = 0; p < CIRCLE_MASK_PHASES; ++p) t.sources[p] = g_circlesMatVector[p][w].data;
    t.shapeKnown = false;
  }
  return t;
}

// The cover table of width w when its masks are one disc (see StampCover),
// else null. A mask's first byte lands at byte offsetX + (x >> 3) for a dot
// at sub-pixel column x of phase p = x & 7, so its runs count from bit
// x - p + 8 offsetX; masks of all phases whose runs from there differ by p
// set the same bits for every dot, and the runs of phase 0 serve them all.
StampCover* oneDiscCover(DRAW_PARA& para, int w, const cv::Size& bounds) {
  if (w >= static_cast<int>(g_circlesMatOffsetPointsVector[0].size())) return nullptr;
  // Builds the width's masks when they are not yet.
  if (g_circlesMatOffsetPointsVector[0][w] == kUnbuilt) getPartCircle(para, w);
  StampCover& t = coverTable(para, w);
  if (t.shapeKnown) return t.oneDisc ? &t : nullptr;
  t.shapeKnown = true;
  t.oneDisc = false;
  StampMask m[CIRCLE_MASK_PHASES];
  for (int p = 0; p < CIRCLE_MASK_PHASES; ++p) {
    m[p] = stampMask(para, p, w, true, bounds);
    if (!m[p].usable || !m[p].runs->single) return nullptr;
  }
  const PackedMaskRuns& r0 = *m[0].runs;
  for (int p = 1; p < CIRCLE_MASK_PHASES; ++p) {
    const PackedMaskRuns& r = *m[p].runs;
    if (m[p].mat->rows != m[0].mat->rows || m[p].offset.y != m[0].offset.y || r.first != r0.first ||
        r.begin.size() != r0.begin.size())
      return nullptr;
    const int shift = 8 * (m[p].offset.x - m[0].offset.x) - p;
    for (size_t i = 0; i < r.begin.size(); ++i) {
      const bool empty = r.begin[i] == r.end[i], empty0 = r0.begin[i] == r0.end[i];
      if (empty != empty0 || (!empty && (r.begin[i] + shift != r0.begin[i] || r.end[i] + shift != r0.end[i])))
        return nullptr;
    }
  }
  for (int p = 0; p < CIRCLE_MASK_PHASES; ++p) {
    t.offsetX[p] = m[p].offset.x;
    t.cols[p] = m[p].mat->cols;
  }
  t.offsetY = m[0].offset.y;
  t.rows = m[0].mat->rows;
  t.runs = &r0;
  // The bytes move by one every eight columns: steps within two phase
  // cycles stand for all.
  t.boxByEnds = true;
  for (int x = 0; x + 1 < 2 * CIRCLE_MASK_PHASES; ++x) {
    const int a = t.offsetX[x & 7] + (x >> 3), b = t.offsetX[(x + 1) & 7] + ((x + 1) >> 3);
    if (b < a || b + t.cols[(x + 1) & 7] < a + t.cols[x & 7]) t.boxByEnds = false;
  }
  t.oneDisc = true;
  return &t;
}

// A dot whose mask (at `mask`, bytes and rows) would leave the target is not
// stamped; the first three are logged. Out of the stamping loops, which it
// would slow.
[[gnu::cold]] [[gnu::noinline]] void logStampOutside(const cv::Rect& mask, kelvoPoint d) {
  LOG_FIRST_N(WARNING, 3) << "imageTmp.size()" << "[" << mask.width << " x " << mask.height << "]" << RectText{mask}
                          << "curPoint(" << (d.x >> 3) << "," << d.y << ")";
}

// The box of the stamps (bytes, rows), [x0, x1) x [y0, y1).
struct StampBox {
  int& x0;
  int& y0;
  int& x1;
  int& y1;
};

// The extremes of the dots [first, end), every stride-th (columns x, rows
// y, widened into xmin .. xmax, top .. bottom) and, when `out` is given,
// their places for the union (x + shift, y + offsetY) written there in
// order; consecutive dots without places eight at a time.
void dotsBox(const kelvoPoint* dots, size_t first, size_t end, size_t stride, int shift, int offsetY, RunPlace* out,
             int& xmin, int& xmax, int& top, int& bottom) {
  size_t i = first;
#if defined(__SSE2__)
  static_assert(sizeof(kelvoPoint) == 4, "dots are read as words");
  if (stride == 1 && out == nullptr && end - first >= 4) {
    // Lanes alternate x and y; eight dots a step into two pairs of extremes.
    __m128i low = _mm_set1_epi16(INT16_MAX), high = _mm_set1_epi16(INT16_MIN), low2 = low, high2 = high;
    for (; i + 8 <= end; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + i));
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + i + 4));
      low = _mm_min_epi16(low, v);
      high = _mm_max_epi16(high, v);
      low2 = _mm_min_epi16(low2, w);
      high2 = _mm_max_epi16(high2, w);
    }
    if (i + 4 <= end) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + i));
      low = _mm_min_epi16(low, v);
      high = _mm_max_epi16(high, v);
      i += 4;
    }
    if (i < end) {
      // The last four again, overlapping those taken: extremes count a dot twice alike.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + end - 4));
      low = _mm_min_epi16(low, v);
      high = _mm_max_epi16(high, v);
      i = end;
    }
    low = _mm_min_epi16(low, low2);
    high = _mm_max_epi16(high, high2);
    // The four pairs folded into lanes 0 (x) and 1 (y).
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_epi16(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    high = _mm_max_epi16(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
    const int lo = _mm_cvtsi128_si32(low), hi = _mm_cvtsi128_si32(high);
    xmin = std::min<int>(xmin, static_cast<int16_t>(lo & 0xFFFF));
    top = std::min<int>(top, static_cast<int16_t>(lo >> 16));
    xmax = std::max<int>(xmax, static_cast<int16_t>(hi & 0xFFFF));
    bottom = std::max<int>(bottom, static_cast<int16_t>(hi >> 16));
  }
#endif
  for (; i < end; i += stride) {
    const kelvoPoint d = dots[i];
    xmin = std::min<int>(xmin, d.x);
    xmax = std::max<int>(xmax, d.x);
    top = std::min<int>(top, d.y);
    bottom = std::max<int>(bottom, d.y);
    if (out != nullptr) *out++ = RunPlace{d.x + shift, d.y + offsetY};
  }
}

// Stamps the dots [first, end) (every stride-th) of one width, whose masks are
// one disc, through the union: the same bits set, dots logged and box as the
// general loop of stampDots gives, with the masks' places taken from the
// width's tables instead of looked up a dot.
void stampDiscRun(DRAW_PARA& para, const StampCover& disc, const kelvoPoint* dots, size_t first, size_t end,
                  size_t stride, const cv::Size& bounds, StampBox box) {
  const int* const offsetX = disc.offsetX;
  const int* const cols = disc.cols;
  const int offsetY = disc.offsetY, rows = disc.rows;
  const unsigned maxY = static_cast<unsigned>(bounds.height - rows);
  // The phase-0 runs of a dot at column x start at bit x + shift.
  const int shift = 8 * offsetX[0];
  const PackedMaskRuns& runs = *disc.runs;
  // The dots to stamp go to the union in batches, in their order; it joins
  // the rows of dots that follow one another once.
  constexpr int kBatch = 1024;
  RunPlace batch[kBatch];
  int queued = 0;
  int x0 = box.x0, x1 = box.x1, top = INT_MAX, bottom = INT_MIN;
  // The masks' box first: when it lies inside the target, so does every
  // mask, and the dots go to the union without a test a dot.
  int left = INT_MAX, right = INT_MIN;
  // Consecutive dots go to the union as they are; every stride-th of a run
  // that fits one batch is laid out while its box is taken.
  const size_t count = (end - first + stride - 1) / stride;
  const bool direct = disc.boxByEnds && stride == 1 && count <= static_cast<size_t>(INT_MAX);
  const bool laidOut = disc.boxByEnds && !direct && count <= static_cast<size_t>(kBatch);
  if (disc.boxByEnds) {
    int xmin = INT_MAX, xmax = INT_MIN;
    dotsBox(dots, first, end, stride, shift, offsetY, laidOut ? batch : nullptr, xmin, xmax, top, bottom);
    left = offsetX[xmin & 7] + (xmin >> 3);
    right = offsetX[xmax & 7] + (xmax >> 3) + cols[xmax & 7];
    top += offsetY;
    bottom += offsetY;
  } else {
    for (size_t i = first; i < end; i += stride) {
      const kelvoPoint d = dots[i];
      const int p = d.x & 7, ax = offsetX[p] + (d.x >> 3);
      left = std::min(left, ax);
      right = std::max(right, ax + cols[p]);
      top = std::min(top, offsetY + d.y);
      bottom = std::max(bottom, offsetY + d.y);
    }
  }
  if (left >= 0 && right <= bounds.width && top >= 0 && bottom <= bounds.height - rows) {
    if (direct) {
      para.stampUnion.addPath(runs, dots + first, static_cast<int>(count), shift, offsetY);
    } else if (laidOut) {
      para.stampUnion.addPath(runs, batch, static_cast<int>(count));
    } else {
      for (size_t i = first; i < end; i += stride) {
        batch[queued++] = RunPlace{dots[i].x + shift, dots[i].y + offsetY};
        if (queued == kBatch) {
          para.stampUnion.addPath(runs, batch, queued);
          queued = 0;
        }
      }
      para.stampUnion.addPath(runs, batch, queued);
    }
    box.x0 = std::min(box.x0, left);
    box.x1 = std::max(box.x1, right);
    box.y0 = std::min(box.y0, top);
    box.y1 = std::max(box.y1, bottom + rows);
    return;
  }
  top = INT_MAX;
  bottom = INT_MIN;
  for (size_t i = first; i < end; i += stride) {
    const kelvoPoint d = dots[i];
    const int p = d.x & 7;
    const int ax = offsetX[p] + (d.x >> 3), ay = offsetY + d.y;
    if (static_cast<unsigned>(ax) > static_cast<unsigned>(bounds.width - cols[p]) || static_cast<unsigned>(ay) > maxY) {
      logStampOutside(cv::Rect(ax, ay, cols[p], rows), d);
      continue;
    }
    x0 = std::min(x0, ax);
    x1 = std::max(x1, ax + cols[p]);
    top = std::min(top, ay);
    bottom = std::max(bottom, ay);
    batch[queued++] = RunPlace{d.x + shift, ay};
    if (queued == kBatch) {
      para.stampUnion.addPath(runs, batch, queued);
      queued = 0;
    }
  }
  para.stampUnion.addPath(runs, batch, queued);
  box.x0 = x0;
  box.x1 = x1;
  if (top <= bottom) {
    box.y0 = std::min(box.y0, top);
    box.y1 = std::max(box.y1, bottom + rows);
  }
}

// Stamps every step-th collected dot with its circle mask and empties the list.
// The bits set are those of OR-ing every dot's mask. The dots come in runs
// of one width. A run whose masks are one disc (most) goes to the union as
// a path (stampDiscRun). Otherwise its masks are looked up once a phase, and
// a dot whose disc adds no bit to the last disc stamped and the next dot's
// (all three of one width, the next one inside the target, so stamped or
// passed over in turn) is passed over; whether a disc adds nothing depends
// only on its phase and its offsets and is learnt once per width.
// Passed-over dots still widen the stamps' box.
void stampDots(DRAW_PARA& para, cv::Mat& target, int step) {
  if (para.maxDotWidth > kMaxDotWidth) {
    LOG_FIRST_N(ERROR, 10) << " drawPara.maxDotWidth " << para.maxDotWidth;
    para.maxDotWidth = 0;
    return;
  }
  if (para.maxDotWidth < 0) para.maxDotWidth = 125;
  if (para.dotPoints.size() != para.dotWidths.size()) return;
  const size_t n = para.dotPoints.size();
  if (n > 0) {
    const kelvoPoint last = para.dotPoints.back();
    const float lastW = para.dotWidths.back();
    para.dotPoints.insert(para.dotPoints.end(), 2 * static_cast<size_t>(step), last);
    para.dotWidths.insert(para.dotWidths.end(), 2 * static_cast<size_t>(step), lastW);
  }
  const cv::Size bounds(target.cols, target.rows);
  const bool packed = target.type() == CV_8UC1;
  // Consecutive discs overlap: their rows are stamped as the union of their
  // runs, the same bits as OR-ing every mask.
  const bool joined = packed && para.stampUnion.begin(target);
  if (para.circleRuns.size() < static_cast<size_t>(CIRCLE_MASK_PHASES) * CIRCLE_MASK_WIDTHS)
    para.circleRuns.resize(static_cast<size_t>(CIRCLE_MASK_PHASES) * CIRCLE_MASK_WIDTHS);
  if (para.stampCover.size() < static_cast<size_t>(CIRCLE_MASK_WIDTHS)) para.stampCover.resize(CIRCLE_MASK_WIDTHS);
  const size_t stride = static_cast<size_t>(step);
  const kelvoPoint* dots = para.dotPoints.data();
  auto widthAt = [&](size_t i) { return std::clamp(static_cast<int>(para.dotWidths[i]), 0, kMaxDotWidth); };
  // The box of the stamps (bytes, rows), [x0, x1) x [y0, y1).
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  constexpr int reach = StampCover::LAST_REACH, span = StampCover::LAST_SPAN;
  // The one-disc cover of the widths met, looked up once a width here (the
  // look builds the width's masks, which then stay as they are); widths
  // ramp one by one, so thirty-two slots by the width's low bits hold a
  // stroke's widths (its pressure swings them over more than eight). A
  // slot's cover is read only once its width is set.
  constexpr int kCoverSlots = 32;
  int coverWidth[kCoverSlots];
  StampCover* coverDisc[kCoverSlots];
  std::fill(coverWidth, coverWidth + kCoverSlots, -1);
  for (size_t first = 0; first < n;) {
    // The run of dots [first, end) of width w.
    const int w = widthAt(first);
    size_t end = first + stride;
#if defined(__SSE2__)
    // Widths equal to the run's first as floats are of its width: eight, then four at a time.
    if (stride == 1) {
      const __m128 same = _mm_set1_ps(para.dotWidths[first]);
      const float* widths = para.dotWidths.data();
      while (end + 8 <= n && _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(widths + end), same),
                                                        _mm_cmpeq_ps(_mm_loadu_ps(widths + end + 4), same))) == 0xF)
        end += 8;
      while (end + 4 <= n && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(widths + end), same)) == 0xF) end += 4;
    }
#endif
    while (end < n && widthAt(end) == w) end += stride;
    StampCover* disc = nullptr;
    if (joined) {
      const int slot = w & (kCoverSlots - 1);
      if (coverWidth[slot] != w) {
        coverWidth[slot] = w;
        coverDisc[slot] = oneDiscCover(para, w, bounds);
      }
      disc = coverDisc[slot];
    }
    if (disc != nullptr) {
      stampDiscRun(para, *disc, dots, first, end, stride, bounds, StampBox{x0, y0, x1, y1});
      first = end;
      continue;
    }
    StampMask masks[CIRCLE_MASK_PHASES];
    bool looked[CIRCLE_MASK_PHASES] = {};
    auto maskOf = [&](int phase) -> const StampMask& {
      if (!looked[phase]) {
        looked[phase] = true;
        masks[phase] = stampMask(para, phase, w, packed, bounds);
      }
      return masks[phase];
    };
    StampCover* cover = nullptr;
    // The last dot of the run stamped through the union.
    bool haveLast = false;
    int lastX = 0, lastY = 0;
    for (size_t i = first; i < end; i += stride) {
      const kelvoPoint d = dots[i];
      const StampMask& m = maskOf(d.x & 7);
      if (!m.usable) continue;
      const cv::Point at = m.at(d.x, d.y);
      if (!m.inside(at)) {
        logStampOutside(cv::Rect(at.x, at.y, m.mat->cols, m.mat->rows), d);
        continue;
      }
      if (!packed) continue;
      x0 = std::min(x0, at.x);
      y0 = std::min(y0, at.y);
      x1 = std::max(x1, at.x + m.mat->cols);
      y1 = std::max(y1, at.y + m.mat->rows);
      if (!joined || !m.runs->single) {
        const cv::Mat& mat = *m.mat;
        orPackedRows(target.ptr(at.y) + at.x, target.step[0], mat.data, mat.step[0], mat.rows, 16 * (mat.cols / 16));
        continue;
      }
      if (haveLast && i + stride < end) {
        const kelvoPoint e = dots[i + stride];
        const int lx = d.x - lastX + reach, ly = d.y - lastY + reach, nx = e.x - d.x + 1, ny = e.y - d.y + 1;
        const StampMask& next = maskOf(e.x & 7);
        if (static_cast<unsigned>(lx) < static_cast<unsigned>(span) &&
            static_cast<unsigned>(ly) < static_cast<unsigned>(span) && static_cast<unsigned>(nx) < 3u &&
            static_cast<unsigned>(ny) < 3u && next.usable && next.runs->single && next.inside(next.at(e.x, e.y))) {
          if (cover == nullptr) cover = &coverTable(para, w);
          uint8_t& known = cover->known[((static_cast<size_t>(d.x & 7) * span + lx) * span + ly) * 9 + nx * 3 + ny];
          if (known == StampCover::UNKNOWN) {
            const StampMask& before = maskOf(lastX & 7);
            const cv::Point a = before.at(lastX, lastY), b = next.at(e.x, e.y);
            known = maskRunsCovered(*m.runs, 8 * at.x, at.y, *before.runs, 8 * a.x, a.y, *next.runs, 8 * b.x, b.y)
                        ? StampCover::COVERED
                        : StampCover::ADDS;
          }
          if (known == StampCover::COVERED) continue;
        }
      }
      para.stampUnion.add(*m.runs, 8 * at.x, at.y);
      haveLast = true;
      lastX = d.x;
      lastY = d.y;
    }
    first = end;
  }
  if (joined) para.stampUnion.end();
  para.dotPoints.clear();
  para.dotWidths.clear();
  if (x0 < x1) para.strokeInk = uniteRects(para.strokeInk, cv::Rect(x0, y0, x1 - x0, y1 - y0));
}

// A stored outline from a record is used only when its hierarchy is sound
// and a page can hold all its points.
bool storedOutlineUsable(TrailContainer& trail) {
  if (trail.m_contoursSrc.empty()) return true;
  const bool held = pageHoldsOutline(trail);
  if (held && checkContourHierarchy(trail)) return true;
  if (!held) {
    LOG_FIRST_N(ERROR, 10) << "stored contours out of the page range, drawn from the samples";
  } else {
    LOG_FIRST_N(ERROR, 10) << "inconsistent stored contours (" << trail.m_contoursSrc.size() << " contours, "
                           << trail.m_hierarchy.size() << " hierarchy records), drawn from the samples";
  }
  std::vector<std::vector<cv::Point2f>>().swap(trail.m_contoursSrc);
  std::vector<cv::Vec4i>().swap(trail.m_hierarchy);
  std::vector<std::vector<int16_t>>().swap(trail.m_compressRows);
  trail.m_renderFlag = 1;
  return false;
}

// How often each of a generation's limited log lines was written; every
// generation counts its own (calls are serialised by the caller).
struct LogCounts {
  int opencvError = 0;
  int otherError = 0;
  int strokeDetail = 0;
  int noImageValue = 0;
  int emptyRegion = 0;
};

void logDrawException(LogCounts& counts, const TrailContainer& t, const char* what) {
  if (what != nullptr) {
    if (counts.opencvError++ == 0) LOG(ERROR) << "zx: you have a bug in draw_line_with_write_list,opencv error!" << what;
  } else if (counts.otherError++ == 0) {
    LOG(ERROR) << "zx: you have a bug in draw_line_with_write_list! not opencv error";
  }
  if (counts.strokeDetail++ == 0)
    LOG(ERROR) << "zx: trailContaner.m_thickness<<trailContaner.penType<<trailContaner.penColor;" << t.m_thickness
               << "," << t.penType << "," << t.penColor;
}

// Runs a generation's body; whatever it throws is logged and swallowed.
template <typename Body, typename OnError>
void guardedDraw(LogCounts& counts, const TrailContainer& trail, Body body, OnError onError) {
  try {
    body();
  } catch (const std::exception& e) {
    onError();
    logDrawException(counts, trail, e.what());
  } catch (...) {
    onError();
    logDrawException(counts, trail, nullptr);
  }
}

// Title or link: the frame and icon straight into the destination.
void drawShadowStroke(DRAW_PARA& para, CIMAGE* dst, TrailContainer& trail, int scale, int drawVersion,
                      cv::Point offset) {
  std::vector<cv::Point> pts;
  mappingTrailPoints2imageSize(trail, dst->width, dst->height, pts, drawVersion);
  const bool shift = offset != cv::Point(0, 0);
  if (shift) pts = movePoints(pts, offset.x, offset.y);
  drawShadow(trail, dst, para.maskALL, pts, para.pointsBetween2Points, scale);
  if (shift)
    for (auto& c : trail.m_contoursSrc) c = movePoints(c, static_cast<float>(-offset.x), static_cast<float>(-offset.y));
  setBox(trail, getContourRect(trail));
  trail.m_renderFlag = 1;
}

// Traces region T of the bit image into the stroke and keeps the new outline
// or restores the old one. Pq: the samples' rectangle in destination pixels.
void traceAndKeepOrRestore(DRAW_PARA& para, cv::Mat& work, const cv::Rect& T, TrailContainer& trail, const cv::Rect& Pq,
                           int W, int H, const cv::Rect* inkWithin = nullptr) {
  OldOutline old = takeOutline(trail);
  // Both finders give the same outline. The one with a label byte per pixel
  // is several times faster; it serves regions of up to kFastFinderPixels
  // (its label store, kept by the context, stays within 4 MiB), the
  // small-memory one larger regions.
  const bool fast = static_cast<int64_t>(T.width) * 8 * T.height <= kFastFinderPixels;
  if (T.width > 0 && T.height > 0)
    getTrailContoursByBit(work, para.findContourPara, T, trail, false, cv::Point(-kMarginBits, -kMarginRows), fast,
                          inkWithin);
  // Destinations narrower or lower than 7 pixels have an empty inner rectangle.
  const cv::Rect inner = (W < 7 || H < 7) ? cv::Rect() : cv::Rect(6, 6, W - 6, H - 6);
  bool keep = true;
  if (!old.contours.empty()) {
    if (trail.m_contoursSrc.empty()) {
      keep = false;
    } else {
      const bool emptyP = Pq.width < 1 || Pq.height < 1;
      keep = emptyP || (inner.area() > 0 && (Pq | inner) == inner);
    }
  }
  if (keep) {
    setBox(trail, getContourRect(trail));
    trail.m_renderFlag = 0;
    return;
  }
  restoreOutline(trail, std::move(old), Pq);
  LOG(ERROR) << "trailCotaner.m_contoursSrc " << trail.m_contoursSrc.size();
}

// A stroke put into a bit image by `draw`, which returns the touched
// rectangle: the rectangle joins the touched list, the painter's ink box
// takes it in when the image is the painter's, and with flushNow the
// context's images are mapped into the destination.
template <typename Draw>
void intoBitImage(DRAW_PARA& para, cv::Mat& bitImage, TrailContainer& trail, cv::Mat& destination, bool flushNow,
                  Draw draw) {
  // Into the painter's image: its ink box takes in the outline's box (sub-pixel
  // columns, rows; two bytes and eight rows wider), void while it is drawn.
  const bool painters = bitImage.data != nullptr && bitImage.data == para.painterInkImage;
  if (painters) para.painterInkImage = nullptr;
  const cv::Rect touched = draw();
  if (painters) {
    if (touched.width > 0 && touched.height > 0) {
      const int x0 = (touched.x >> 3) - 2, x1 = ((touched.x + touched.width) >> 3) + 3;
      const cv::Rect bytes =
          cv::Rect(x0, touched.y - 8, x1 - x0, touched.height + 16) & cv::Rect(0, 0, bitImage.cols, bitImage.rows);
      para.painterInk = uniteRects(para.painterInk, bytes);
    }
    para.painterInkImage = bitImage.data;
  }
  para.dirtyRects.push_back(touched);
  if (flushNow)
    resizeAndClear4X4bitImage1_4("drawBitContoursAndMap2image", para, destination, trail.penColor, trail.penType,
                                 true, true, true);
}

// The bits a stroke's outline was traced from just now: a region (byte
// columns, rows) of the stroke's own image, which with `clear` is emptied as
// they are taken, or, with no image, bits that are in the shared image
// already.
struct TracedBits {
  cv::Mat* image;
  cv::Rect bytes;
  bool clear;
};

// Whether the outline drawer, at draw scale 1, fills the stroke's outline
// into the image as it is (unsmoothed), its hierarchy aside.
bool fillsUnsmoothed(const TrailContainer& trail, const cv::Mat& image) {
  return !(trail.m_factorResize > 1.2) && !trail.m_contoursSrc.empty() &&
         trail.m_contoursSrc.size() == trail.m_hierarchy.size() && trail.m_trailStatus >= 0 && !image.empty() &&
         image.type() == CV_8UC1;
}

// Deferred mapping of a freshly traced stroke: its box joins the touched list
// and its outline is filled into the shared image. The outline was traced
// where the stroke was drawn, so it already holds the drawing offset and the
// draw scale; adding either again would move or enlarge the stroke twice, so
// it is filled at scale 1 (as the first generation fills its new outline).
// Filled unsmoothed there, an outline gives back the bits it was traced from
// (packedoutlinefill.h): given them, those go in instead of the fill. True
// when they did.
bool deferToSharedImage(DRAW_PARA& para, cv::Mat& sharedImage, TrailContainer& trail, cv::Mat& dstMat,
                        const TracedBits* traced = nullptr) {
  const auto& b = trail.rrd;
  para.dirtyRects.emplace_back(4 * b.upLeftPointX + kMarginBits, 4 * b.upLeftPointY + kMarginRows,
                               4 * (b.downRightPointX - b.upLeftPointX) + 4,
                               4 * (b.downRightPointY - b.upLeftPointY) + 4);
  const cv::Point offset(64, 32);
  if (traced == nullptr || !fillsUnsmoothed(trail, sharedImage)) {
    drawBitContoursAndMap2image(para, sharedImage, trail, dstMat, false, 1, offset);
    return false;
  }
  bool taken = false;
  intoBitImage(para, sharedImage, trail, dstMat, false, [&]() -> cv::Rect {
    if (!checkContourHierarchy(trail)) return cv::Rect();
    if (traced->image != nullptr)
      packedfill::putStrokeBits(sharedImage, *traced->image, traced->bytes, traced->clear);
    taken = true;
    return packedfill::outlineBitRect(trail, offset);
  });
  return taken;
}

// As many pressures as samples, and at least two samples.
bool drawableSamples(const TrailContainer& trail) {
  if (trail.m_points.size() != trail.pressures.size()) {
    LOG(INFO) << "trailCotaner is not good, please check \n";
    return false;
  }
  return trail.m_points.size() >= 2;
}

bool refused(const CIMAGE* dst, const TrailContainer& trail, const char* statusText = " trailStatus") {
  if (dst != nullptr && dst->p != nullptr && trail.penType != 3 && trail.penType != 4 && trail.m_trailStatus >= 0)
    return false;
  LOG(ERROR) << "begin to draw line draw_line_with_write_list, null ptr" << ". line type is " << trail.penType
             << statusText << trail.m_trailStatus;
  return true;
}

// The painter's per-stroke reset before and after a replayed stroke. It
// clears no pixels: the stroke's bits stay in the painter's bit image (the
// context's shared image), which the mapping into the destination clears, at
// once or at the next batch mapping; a clear of the stroke's area here would
// come after its rectangle was reset and so clear nothing.
void resetPainterStroke(wd::wPainter& w) {
  w.m_nearStart = true;
  w.m_rawSamples.clear();
  w.m_samplePoints.clear();
  w.m_antiPoints.clear();
  w.m_dirQueue.clear();
  w.m_pointStateInfo.dirAgainstCount = 0;
  w.m_pointStateInfo.dirWithCount = 0;
  w.m_dirFlipped = false;
  w.m_pointStateInfo.difStartPointX = -1;
  w.m_pointStateInfo.difStartPointY = -1;
  w.m_pointStateInfo.preWidth = -1;
  w.m_pointStateInfo.sameWidthCount = 0;
  w.m_rotateAngle = 0;
  w.m_sampleCount = 0;
  w.m_widthSum = 0;
  w.m_widthCount = 0;
  w.m_strokeDirtyBitRect = cv::Rect();
  w.m_strokeDirtyRect = cv::Rect();
  w.m_speedDistance = 0;
}

void drawWithBrush(DRAW_PARA& para, CIMAGE* dst, TrailContainer& trail, std::vector<FlagRect>& writeList, int scale,
                   int drawVersion, cv::Point offset) {
  if (refused(dst, trail)) return;
  fiveStarTrail2StandTrail(trail);
  cv::Mat dstMat = cimage2Mat(dst);
  wd::wPainter& w = para.painter;
  if (w.m_sampleCount != 0) {
    LOG_FIRST_N(ERROR, 1) << "NOT CLEAR BEFORE";
    resetPainterStroke(w);
  }
  const cv::Size bitSize = w.imageForGetSingleTrailC.size();
  w.setImage2paint(dstMat);
  // The painter's image made anew holds no ink.
  const cv::Mat& bits = w.imageForGetSingleTrailC;
  if (bits.size() != bitSize && w.m_bitFill == cv::Scalar(0)) {
    para.painterInk = cv::Rect();
    para.painterInkImage = bits.data;
  }
  // The box for the clear after this stroke's mapping, when it is known.
  auto knownInk = [&]() { return para.painterInkImage == bits.data ? &para.painterInk : nullptr; };
  auto mapAndClear = [&]() {
    w.dirtyRectMap2dst("draw_line_with_write_list_20250528", dstMat, w.m_strokeDirtyRect, false, true, knownInk());
  };
  w.m_rotateAngle = trail.m_rotateAngle;
  if (w.m_lastRotateAngle != trail.m_rotateAngle) w.m_lastRotateAngle = trail.m_rotateAngle;
  para.image2drawUsingCon = w.imageForGetSingleTrailC;
  const cv::Point mapOffset = offset + cv::Point(8 * w.m_marginBytes / w.m_scale, w.m_marginRows / w.m_scale);
  const bool repaired = !storedOutlineUsable(trail);
  if (repaired && trail.m_points.empty()) return;
  if (!repaired && (trail.m_flagDrawUseCont || judgeDrawWithContours(trail))) {
    drawBitContoursAndMap2image(para, w.imageForGetSingleTrailC, trail, dstMat, para.mapEachTrailToDst, scale,
                                mapOffset);
    return;
  }
  w.m_smooth = false;
  wd::MY_BRUSH brush(trail);
  w.m_liveMode = false;
  w.m_penType = trail.penType;
  w.m_thickness = trail.m_thickness;
  w.m_penColor = trail.penColor;
  if (trail.penColor < 0) {
    w.m_minWidth = static_cast<int>(w.m_scale * 1.8);
    w.m_coverThreshold = 3;
  } else {
    w.m_minWidth = w.m_scale;
    w.m_coverThreshold = w.m_coverThresholdDefault;
  }
  w.setBrush(brush);
  unionDisableArea2secondArea(trail.disableAreaList, writeList);
  w.updateDisableArea(writeList, 0);
  w.m_sizeFactor = scale;
  w.m_walcomEmrType = trail.walcomEmrType;
  w.setDrawOffset(offset);
  w.m_factorResize = static_cast<float>(trail.m_factorResize);
  if (isShadow(trail)) {
    updateImageBySizeAndUpdatePreWriteVector(para, "maskALL", para.maskALL, 4 * dst->height + 2 * kMarginRows,
                                             dst->width / 2 + 64, 255);
    drawShadowStroke(para, dst, trail, scale, drawVersion, offset);
    return;
  }
  if (!drawableSamples(trail)) return;
  std::vector<cv::Point2f> pts;
  mappingTrailPoints2imageSize(trail, dst->width * 4, dst->height * 4, pts, 1);
  const bool tilts = trail.angles.size() >= pts.size();
  {
    // The painter gathers the box of every write into its image; the box is
    // void while the stroke stamps (an exception may leave ink anywhere).
    const bool known = knownInk() != nullptr;
    para.painterInkImage = nullptr;
    struct Sink {
      wd::wPainter& w;
      ~Sink() { w.m_inkSink.on = false; }
    } sink{w};
    w.m_inkSink = wd::wPainter::InkSink{};
    w.m_inkSink.on = true;
    for (size_t i = 0; i < pts.size(); ++i) {
      const int tx = tilts ? trail.angles[i].x : 9000, ty = tilts ? trail.angles[i].y : 9000;
      w.drawPoint(dstMat, pts[i], trail.pressures[i], tx, ty, false, false, false, 0, false);
      if (i + 1 == pts.size()) w.drawPoint(dstMat, pts[i], trail.pressures[i], tx, ty, false, true, false, 0, false);
    }
    if (known) {
      para.painterInk = uniteRects(para.painterInk, w.m_inkSink.box());
      para.painterInkImage = bits.data;
    }
  }
  if (w.m_strokeDirtyBitRect.width < 1 || w.m_strokeDirtyBitRect.height < 1) {
    LOG(ERROR) << "empty rect to draw";
    return;
  }
  if (!trail.m_contoursSrc.empty() && !para.recomputeContours) {
    if (para.mapEachTrailToDst)
      mapAndClear();
    else
      para.dirtyRects.push_back(w.m_strokeDirtyBitRect);
    resetPainterStroke(w);
    return;
  }
  const std::clock_t started = std::clock();
  if (w.m_strokeDirtyRect.width < 1 || w.m_strokeDirtyRect.height < 1) {
    LOG_FIRST_N(ERROR, 10) << "no set image value, image size is " << "[" << dst->width << " x " << dst->height << "]"
                           << "empty  roi" << pts.size() << "  ---" << trail.penType << "  -----" << trail.penColor;
    trail.m_renderFlag = 1;
  } else {
    const cv::Rect2f pf = getPointsRect(pts);
    const int x = static_cast<int>(std::round(pf.x)), y = static_cast<int>(std::round(pf.y));
    const int wd = static_cast<int>(std::round(pf.width)), ht = static_cast<int>(std::round(pf.height));
    const cv::Rect Pq((x + 3) / 4, (y + 3) / 4, (wd + 3) / 4, (ht + 3) / 4);
    // Outside the ink box, when known, the image holds no ink: the trace
    // searches for ink rows only inside it.
    traceAndKeepOrRestore(para, w.imageForGetSingleTrailC, w.m_strokeDirtyRect, trail, Pq, dst->width, dst->height,
                          knownInk());
  }
  if (trail.m_renderFlag == 1 || para.mapEachTrailToDst) {
    mapAndClear();
    resetPainterStroke(w);
  } else {
    resetPainterStroke(w);
    if (DEBUG_ANTI_MODE) {
      const int set = cv::countNonZero(w.imageForGetSingleTrailC);
      w.imageForGetSingleTrailC.setTo(0);
      if (set > 0) LOG(ERROR) << "cv::countNonZero(imageForGetRenderArray) " << set << " and set 0";
      deferToSharedImage(para, w.imageForGetSingleTrailC, trail, dstMat);
    } else {
      // The stroke's bits, traced where they lie, are in the painter's image.
      const TracedBits inPlace{nullptr, cv::Rect(), false};
      deferToSharedImage(para, w.imageForGetSingleTrailC, trail, dstMat, &inPlace);
    }
  }
  if (para.sparseConDistance > 0) sparseConByDis(trail, para.sparseConDistance, para.sparseConFlag);
  LOG_INFO_KEPT << "draw line time ending:  ms "
            << 1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
}

using PackedDriver = void (*)(DRAW_PARA&, CIMAGE&, CIMAGE&, kelvoPoint*, std::vector<cv::Point>&,
                              const TrailContainer&, int, const cv::Rect&);

// What tells the two packed-bit generations apart.
struct PackedGeneration {
  const char* name;            // names the mapping into the destination
  bool useContoursFlag;        // m_flag_draw_use_cont sends a stroke to its outline
  PackedDriver driver;         // the per-sample driver
  LogCounts& logs;
};

void drawPackedBits(const PackedGeneration& gen, DRAW_PARA& para, CIMAGE* dst, TrailContainer& trail,
                    std::vector<FlagRect>& writeList, int scale, cv::Rect* clip, int drawVersion, cv::Point offset) {
  if (refused(dst, trail)) return;
  fiveStarTrail2StandTrail(trail);
  cv::Mat dstMat = cimage2Mat(dst);
  const int W = dst->width, H = dst->height;
  const int rows = 4 * H + 2 * kMarginRows, cols = W / 2 + 64;
  updateImageBySizeAndUpdatePreWriteVector(para, "image2drawUsingCon", para.image2drawUsingCon, rows, cols, 0);
  const cv::Point mapOffset = offset + cv::Point(64, 32);
  // A stored outline that fails the hierarchy check is dropped: the stroke is
  // drawn from its samples, or not at all without them.
  const bool repaired = !storedOutlineUsable(trail);
  if (repaired && trail.m_points.empty()) return;
  if (!repaired && ((gen.useContoursFlag && trail.m_flagDrawUseCont) || judgeDrawWithContours(trail))) {
    drawBitContoursAndMap2image(para, para.image2drawUsingCon, trail, dstMat, para.mapEachTrailToDst, scale,
                                mapOffset);
    return;
  }
  // A stroke's own image made anew (zero) holds no ink anywhere.
  const bool singleRemade = para.imageForGetSingleTrailC.rows != rows || para.imageForGetSingleTrailC.cols != cols;
  updateImageBySizeAndUpdatePreWriteVector(para, "imageForGetSingleTrailC", para.imageForGetSingleTrailC, rows, cols,
                                           0);
  if (singleRemade) {
    para.singleTrailInk = cv::Rect();
    para.singleTrailInkImage = para.imageForGetSingleTrailC.data;
  }
  updateImageBySizeAndUpdatePreWriteVector(para, "maskRecordingMat", para.maskRecordingMat, rows, cols, 0);
  updateImageBySizeAndUpdatePreWriteVector(para, "maskALL", para.maskALL, rows, cols, 255);
  const bool hadContours = !trail.m_contoursSrc.empty();
  cv::Mat& work = hadContours ? para.image2drawUsingCon : para.imageForGetSingleTrailC;

  if (isShadow(trail)) {
    drawShadowStroke(para, dst, trail, scale, drawVersion, offset);
    return;
  }
  if (!drawableSamples(trail)) return;

  std::vector<cv::Point> mapped;
  mappingTrailPoints2imageSize(trail, W * 4, H * 4, mapped, 1);
  const cv::Rect P = getPointsRect(mapped);
  const cv::Point shiftBy = offset == cv::Point(0, 0) ? cv::Point(kMarginBits, kMarginRows)
                                                      : cv::Point(4 * offset.x + kMarginBits, 4 * offset.y + kMarginRows);
  cv::Rect segClip;
  if (clip != nullptr) {
    // The clip is in destination pixels of the stroke before its offset.
    // The test against the stroke and the segment clip are in sub-pixels of
    // the bit image (where the work points are); the writable area joins the
    // write list in the list's own pixels, which the mask builder scales by
    // the draw scale and moves by the bit image's margins. (Taking the clip's
    // destination pixels as bytes and rows put the writable area off the
    // stroke, and a clip over half a stroke drew nothing inside it.)
    const cv::Rect clip4(4 * clip->x, 4 * clip->y, 4 * clip->width, 4 * clip->height);
    const cv::Rect hit = biggerRect(P, 400) & clip4;
    if (hit.width < 1 || hit.height < 1) return;
    segClip = clip4 + shiftBy;
    const int s = std::max(scale, 1);
    writeList.push_back(
        FlagRect{clip->x / s, clip->y / s, (clip->width + s - 1) / s, (clip->height + s - 1) / s, 1, 0});
  }
  // The work points: the mapped points moved into the bit image in place
  // (as movePoints moves a copy).
  std::vector<cv::Point>& workPts = mapped;
  for (cv::Point& p : workPts) p = cv::Point(pageSum(p.x, shiftBy.x), pageSum(p.y, shiftBy.y));

  std::vector<FlagRect> bitList = mapRectTo4bit(writeList);
  std::vector<FlagRect> own = mapRectTo4bit(trail.disableAreaList);
  std::swap(trail.disableAreaList, own);
  cv::Mat mask = getDisableAreaMask(trail, bitList, para.preWriteVector, para.maskRecordingMat, para.maskALL, offset,
                                    32, kMarginRows, scale);
  std::swap(trail.disableAreaList, own);
  CIMAGE maskC{};
  setCimageData(&maskC, mask.data, mask.cols, mask.rows, static_cast<int>(mask.step), 1);

  if (trail.rrd.predictName == "straightLine" && workPts.size() >= 2) {
    const cv::Point2f d(workPts.front() - workPts.back());
    trail.m_MarkPenDFillDir.assign(2, d);
  }
  CIMAGE workC{};
  setCimageData(&workC, work.data, work.cols, work.rows, static_cast<int>(work.step), 1);
  // Where the stroke's own image may hold ink: what it held before (anywhere
  // when its record is not this image's) and what the stroke draws. The
  // record is void while the stroke draws (an exception may leave ink
  // anywhere) and is kept again, after the clearing, on the way out.
  const bool single = !hadContours;
  const cv::Rect before =
      single && para.singleTrailInkImage == work.data ? para.singleTrailInk : cv::Rect(0, 0, work.cols, work.rows);
  if (single) para.singleTrailInkImage = nullptr;
  para.strokeInk = cv::Rect();
  // The shared image may hold the painter's pixels: its ink box takes in
  // what this stroke draws (void while it draws).
  const bool painters = work.data == para.painterInkImage;
  if (painters) para.painterInkImage = nullptr;
  gen.driver(para, workC, maskC, para.pointsBetween2Points, workPts, trail, scale, segClip);
  if (painters) {
    para.painterInk = uniteRects(para.painterInk, para.strokeInk);
    para.painterInkImage = work.data;
  }
  cv::Rect inked = uniteRects(before, para.strokeInk);
  auto keepInk = [&]() {
    if (!single) return;
    para.singleTrailInk = inked;
    para.singleTrailInkImage = work.data;
  };

  const int m = std::min(static_cast<int>(std::round(2.0 * trail.m_thickness / 100.0)) * 4 * scale, kMaxDotWidth);
  const cv::Rect R = biggerRect(getPointsRect(workPts), m);
  const cv::Rect byteRegion =
      cv::Rect(R.x >> 3, R.y, (R.width + 15) / 8 + 15, R.height) & cv::Rect(0, 0, work.cols, work.rows);
  if (byteRegion.width < 1 || byteRegion.height < 1) {
    keepInk();
    return;
  }
  if (mask.data != para.maskALL.data) {
    cv::Mat region = work(byteRegion);
    cv::bitwise_and(region, mask(byteRegion), region);
  }
  if (hadContours && !para.recomputeContours) {
    para.dirtyRects.push_back(R);
    return;
  }
  const std::clock_t started = std::clock();
  cv::Rect T = byteRegion;
  T = rectStartTo4Factor(T) & cv::Rect(32, kMarginRows, work.cols - 64, work.rows - 2 * kMarginRows);
  cv::Rect D;
  if (T.width > 0 && T.height > 0)
    D = cv::Rect(2 * T.x - 64, (T.y - kMarginRows) / 4, 2 * T.width, (T.height + 3) / 4) & cv::Rect(0, 0, W, H);
  if (T.width > 0 && T.height > 0 && (D.width < 1 || D.height < 1)) {
    if (gen.logs.noImageValue++ < 10)
      LOG(ERROR) << "no set image value, image size is " << "[" << W << " x " << H << "]" << "empty  roi"
                 << RectText{D} << "  " << RectText{byteRegion} << workPts.size() << "  ---" << trail.penType
                 << "  -----" << trail.penColor;
    trail.m_renderFlag = 1;
  } else {
    const cv::Rect Pq((P.x + 3) / 4, (P.y + 3) / 4, (P.width + 3) / 4, (P.height + 3) / 4);
    traceAndKeepOrRestore(para, work, T, trail, Pq, W, H, single ? &inked : nullptr);
  }
  if (trail.m_renderFlag == 1 || para.mapEachTrailToDst) {
    if (D.width > 0 && D.height > 0)
      resizeAndClear4X4bitImage1_4(gen.name, work, T, dstMat(D), trail.penColor, trail.penType, true, true, true,
                                   &inked);
  } else {
    // A fresh stroke's outline was traced from its own image just now: the
    // bits go to the shared image before that image is cleared. When its ink
    // lies inside T, taking them clears all that clearWithBand would.
    const bool ownImage =
        single && work.data != para.image2drawUsingCon.data && fillsUnsmoothed(trail, para.image2drawUsingCon);
    bool cleared = false;
    if (ownImage) {
      const bool inside = inked.width > 0 && inked.height > 0 && (inked & T) == inked;
      const TracedBits own{&work, T & inked, inside};
      cleared = deferToSharedImage(para, para.image2drawUsingCon, trail, dstMat, &own) && inside;
    }
    if (cleared)
      inked = cv::Rect();
    else
      clearWithBand(work, T, &inked);
    if (DEBUG_ANTI_MODE) {
      const int set = cv::countNonZero(work);
      work.setTo(0);
      inked = cv::Rect();
      if (set > 0) LOG(ERROR) << "cv::countNonZero(image4x4bitForGetRenderArray) " << set << " and set 0";
    }
    if (!ownImage) deferToSharedImage(para, para.image2drawUsingCon, trail, dstMat);
  }
  keepInk();
  if (para.sparseConDistance > 0) sparseConByDis(trail, para.sparseConDistance, para.sparseConFlag);
  LOG_INFO_KEPT << "draw line time ending:  ms "
            << 1000.0 * static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
}

// A packed-bit generation's drawing with its exceptions caught and logged.
void drawGuardedPackedBits(const PackedGeneration& gen, DRAW_PARA& para, CIMAGE* dst, TrailContainer& trail,
                           std::vector<FlagRect>& writeList, int scale, cv::Rect* clip, int drawVersion,
                           cv::Point offset) {
  guardedDraw(
      gen.logs, trail, [&] { drawPackedBits(gen, para, dst, trail, writeList, scale, clip, drawVersion, offset); },
      [] {});
}

}  // namespace

int stampStep4x4bit(int effectivePenType, double factorResize, double factorMultiplier) {
  if (effectivePenType != 11) return MIN_STEP_DRAW;
  const int s = std::min(MAX_STEP_DRAW, static_cast<int>(factorResize * factorMultiplier));
  return std::max(s, MIN_STEP_DRAW);
}

bool judgeDrawWithContours(const TrailContainer& trail) {
  return trail.m_points.empty() && !trail.m_contoursSrc.empty() && !isShadow(trail);
}

void drawBitContoursAndMap2image(DRAW_PARA& para, cv::Mat& bitImage, TrailContainer& trail, cv::Mat& destination,
                                 bool flushNow, int scale, cv::Point offset) {
  intoBitImage(para, bitImage, trail, destination, flushNow, [&] {
    cv::Rect touched;
    draw4x4bitContoursOnCimage(bitImage, trail, touched, false, scale, offset);
    return touched;
  });
}

void draw_on_cimage4x4bit(DRAW_PARA& para, CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch,
                          std::vector<cv::Point>& points, const TrailContainer& trail, int scale,
                          const cv::Rect& segmentClip) {
  const int pen = effectivePenType(trail);
  if (points.empty() || trail.pressures.empty()) return;
  SegmentRecords r(trail, points, pen, trail.pressures[0], "0 4 bit trailCotaner.m_MarkPenDFillDir.at 1");
  PointInfo2Draw*& prev = r.prev;
  PointInfo2Draw*& cur = r.cur;
  PointStateInfo& state = r.state;
  // The pressure pens and those of one dot width ignore the clip: their
  // strokes go in one call, which writes only the dots the stamping reads.
  const int step = stampStep4x4bit(pen, trail.m_factorResize, MAX_STEP_DRAW);
  if (!collectStrokeDots(para, &target, &mask, scratch, points, trail.pressures, kMissingPressure, prev, cur, &state,
                         scale, trail.m_factorResize, step)) {
    for (size_t i = 1; i < points.size(); ++i) {
      cur->x = points[i].x;
      cur->y = points[i].y;
      cur->pressure = i < trail.pressures.size() ? trail.pressures[i] : kMissingPressure;
      cur->pointIndex = i + 1 == points.size() ? -1 : prev->pointIndex + 1;
      const bool outside = segmentOutside(segmentClip, *prev, *cur);
      collectDrawPoints(para, &target, prev, cur, &state, &mask, false, scratch, scale, outside,
                        trail.m_factorResize);
      std::swap(prev, cur);
    }
  }
  cv::Mat t = cimage2Mat(&target);
  stampDots(para, t, step);
}

bool layOutSegments20250328(const std::vector<cv::Point>& points, const TrailContainer& trail,
                            std::vector<cv::Point>& linePoints, const SegmentVisitor& visit) {
  const size_t n = points.size();
  const std::vector<uint16_t>& pr = trail.pressures;
  if (n == 0 || pr.empty()) return true;
  const int last = pr.back();
  auto pressureAt = [&](size_t j) { return j < pr.size() ? static_cast<int>(pr[j]) : last; };
  PointInfo2Draw cur;
  int index = 0;
  if (n >= 4 && trail.rrd.predictName == "others") {
    // Quadratic curves through the midpoints: S[2k] is sample k, S[2k + 1]
    // the midpoint of samples k and k + 1.
    const std::vector<cv::Point> S = getQadraticSmoothPoints(points);
    if (S.size() % 2 == 0) {
      LOG_FIRST_N(ERROR, 3) << "smoothPoints.size() " << S.size();
      return false;
    }
    for (size_t k = 0; k + 1 < n; ++k) {
      linePoints.clear();
      cur.x = points[k].x;
      cur.y = points[k].y;
      cur.pressure = k == 0 ? (pr.size() >= 2 ? pr[1] : pr[0])
                            : static_cast<int>((pressureAt(k - 1) + 2 * pressureAt(k) + pressureAt(k + 1)) * 0.25);
      cur.pointIndex = k + 2 == n ? -1 : ++index;
      // Near the end: the last five curves (n - 5 taken unsigned, so always
      // for five samples and never for four).
      const int nearEnd = static_cast<unsigned>(k) >= static_cast<unsigned>(n - 5) ? 1 : 0;
      const cv::Point2f a(S[2 * k]), b(S[2 * k + 1]), c(S[2 * k + 2]);
      linePoints.push_back(S[2 * k]);
      const cv::Point d = S[2 * k + 2] - S[2 * k];
      // About two evaluations per pixel of the curve's end-to-end length.
      const double dt = std::max(0.5 / (std::abs(d.x) + std::abs(d.y) + 1), 0.0001);
      for (double t = dt; t <= 1.0; t += dt) {
        const cv::Point q = quadraticBezier(a, b, c, static_cast<float>(t));
        const cv::Point end = linePoints.back();
        if (q == end) continue;
        if (std::abs(q.x - end.x) > 1 || std::abs(q.y - end.y) > 1) {
          LOG_FIRST_N(ERROR, 1) << "bad dis tan is used";
        }
        linePoints.push_back(q);
      }
      visit(cur, nearEnd);
    }
    return true;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    cur.x = points[i + 1].x;
    cur.y = points[i + 1].y;
    // The segment's start pressure: the last sample's pressure is never used here.
    cur.pressure = pressureAt(i);
    cur.pointIndex = i + 2 == n ? -2 : ++index;
    int x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
    linePoints = getLinePoints(x0, y0, x1, y1);
    visit(cur, -1);
  }
  return true;
}

void draw_on_cimage4x4bit_20250328(DRAW_PARA& para, CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch,
                                   std::vector<cv::Point>& points, const TrailContainer& trail, int scale,
                                   const cv::Rect& segmentClip) {
  const int pen = effectivePenType(trail);
  if (points.empty() || trail.pressures.empty()) return;
  SegmentRecords r(trail, points, pen, trail.pressures[0], "0 4 bit trailCotaner.m_MarkPenDFillDir.at 1");
  PointInfo2Draw*& prev = r.prev;
  PointInfo2Draw*& cur = r.cur;
  PointStateInfo& state = r.state;
  const bool laidOut =
      layOutSegments20250328(points, trail, para.segmentLinePoints, [&](const PointInfo2Draw& next, int nearEnd) {
        cur->x = next.x;
        cur->y = next.y;
        cur->pressure = next.pressure;
        cur->pointIndex = next.pointIndex;
        if (nearEnd >= 0) para.isLastSegment = nearEnd == 1;
        const bool outside = segmentOutside(segmentClip, *prev, *cur);
        collectDrawPoints20250328(para, &target, prev, cur, &state, &mask, false, scratch, scale, outside,
                                  trail.m_factorResize);
        std::swap(prev, cur);
      });
  if (!laidOut) return;
  cv::Mat t = cimage2Mat(&target);
  stampDots(para, t, stampStep4x4bit(pen, trail.m_factorResize, 5.0));
}

void draw_line_with_write_list_20230608(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                                        std::vector<FlagRect> writeList, bool, int scale, cv::Rect* clip,
                                        int drawVersion, cv::Point offset) {
  static LogCounts logs;
  drawGuardedPackedBits({"draw_line_with_write_list_20230608", true, draw_on_cimage4x4bit, logs}, para, destination,
                        trail, writeList, scale, clip, drawVersion, offset);
}

void draw_line_with_write_list_20250328(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                                        std::vector<FlagRect> writeList, bool, int scale, cv::Rect* clip,
                                        int drawVersion, cv::Point offset) {
  static LogCounts logs;
  drawGuardedPackedBits({"draw_line_with_write_list_20250328", false, draw_on_cimage4x4bit_20250328, logs}, para,
                        destination, trail, writeList, scale, clip, drawVersion, offset);
}

void draw_line_with_write_list_20250528(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                                        std::vector<FlagRect> writeList, bool, int scale, cv::Rect*, int drawVersion,
                                        cv::Point offset) {
  static LogCounts logs;
  guardedDraw(
      logs, trail, [&] { drawWithBrush(para, destination, trail, writeList, scale, drawVersion, offset); },
      [&para] {
        if (!para.image2drawUsingCon.empty()) para.image2drawUsingCon.setTo(0);
      });
}

namespace {

// Second pass of the two-pass generations. Q: the work points' rectangle in
// the work image, shift: where the destination's origin lies in it. Traces
// the drawn region around Q (the drawn pixels, inverted, as foreground),
// whitens it again, fills the new outline into the destination and keeps it,
// or puts the old outline back when Q reaches outside keepInside. pointsRect,
// when given, joins the empty-region log line. dirty, when given, is a box of
// the work image outside which it is paper: the ink is searched for only
// there, and it is emptied once the whitened region holds it.
void traceFillAndKeep(CIMAGE* dst, cv::Mat& render, TrailContainer& trail, const cv::Rect& Q, cv::Point shift,
                      const cv::Rect& keepInside, int scale, cv::Point offset, const cv::Rect* pointsRect,
                      size_t pointCount, LogCounts& logs, cv::Rect* dirty) {
  const int margin = std::max(30, static_cast<int>(2.0 * trail.m_thickness * scale / 100.0 + 2));
  const cv::Rect roi = biggerRect(Q, margin) & cv::Rect(0, 0, render.cols, render.rows);
  if (roi.width < 1 || roi.height < 1) {
    if (logs.emptyRegion++ == 0) {
      std::ostringstream line;
      line << "empty  roi" << RectText{roi} << "  ";
      if (pointsRect != nullptr) line << RectText{*pointsRect};
      line << pointCount << "  ---" << trail.penType << "  -----" << trail.penColor;
      LOG(ERROR) << line.str();
    }
    render.setTo(255);
    if (dirty != nullptr) *dirty = cv::Rect();
    trail.m_renderFlag = 1;
    return;
  }
  OldOutline old = takeOutline(trail);
  // The region is paper again after either branch.
  auto whitened = [&] {
    if (dirty != nullptr && (*dirty & roi) == *dirty) *dirty = cv::Rect();
  };
  if (isShadow(trail)) {
    render(roi).setTo(255);
    whitened();
  } else {
    thread_local std::vector<std::vector<cv::Point>> traced;
    traceInkAndClear(render, roi, trail, -shift, traced, dirty);
    whitened();
    drawTracedContours(dst, trail, traced, offset);
  }
  const bool qInside = Q.width < 1 || Q.height < 1 || (Q | keepInside) == keepInside;
  const bool keep = old.contours.empty() || (!trail.m_contoursSrc.empty() && qInside);
  if (keep) {
    setBox(trail, getContourRect(trail));
    trail.m_renderFlag = 0;
    return;
  }
  // The points' rectangle is taken in destination pixels, as the old
  // contours' rectangle is (Q shifted back by the work shift).
  restoreOutline(trail, std::move(old), Q - shift);
}

// The box of a W x H work image that holds every pixel a stroke's stamps
// wrote, of its points' box P and the stamps' reach; false when the reach is
// not known or the point test may have moved a point.
bool stampedBox(const StampReach& r, const cv::Rect& P, int W, int H, cv::Rect& box) {
  if (!r.known) return false;
  if (P.width < 1 || P.height < 1) {
    box = cv::Rect();
    return true;
  }
  const int64_t half = std::min(std::max(r.half, 0), 32000);
  const int64_t x0 = P.x, y0 = P.y, x1 = x0 + P.width - 1, y1 = y0 + P.height - 1;
  if (!(x0 > half + 1 && y0 > half + 1 && x1 + half < W - 1 && y1 + half < H - 1)) return false;
  const cv::Rect grown(cv::Point(static_cast<int>(x0 - r.before), static_cast<int>(y0 - r.before)),
                       cv::Point(static_cast<int>(x1 + r.after + 1), static_cast<int>(y1 + r.after + 1)));
  const cv::Rect whole(0, 0, W, H);
  box = grown & whole;
  if (r.covers()) {
    const auto held = [](int64_t v, int limit) { return static_cast<int>(std::clamp<int64_t>(v, 0, limit)); };
    const cv::Rect apart(cv::Point(held(r.x0, W), held(r.y0, H)), cv::Point(held(r.x1 + 1, W), held(r.y1 + 1, H)));
    box = uniteRects(box, apart & whole);
  }
  return true;
}

// draw_on_cimage; openMask: the mask is 0 throughout (nothing write-disabled).
// Returns how far the segments' stamps reach.
StampReach drawSegments(CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch, std::vector<cv::Point>& points,
                        const TrailContainer& trail, int scale, const cv::Rect& segmentClip, bool openMask) {
  if (points.empty()) return StampReach();
  SegmentRecords r(trail, points, trail.penType, trail.pressures.empty() ? kMissingPressure : trail.pressures[0],
                   "0 trailCotaner.m_MarkPenDFillDir.at 1");
  PointInfo2Draw*& prev = r.prev;
  PointInfo2Draw*& cur = r.cur;
  PointStateInfo& state = r.state;
  thread_local DiscStepCache steps;
  DiscTrail discs(steps);
  if (openMask) discs.openMask(mask.p);
  discs.holdCanvas(&target, &mask);
  if (segmentClip.width <= 0 || segmentClip.height <= 0) {
    // No segment lies apart from a clip.
    drawStrokeLines(&target, &mask, scratch, points, trail.pressures, kMissingPressure, prev, cur, &state, scale,
                    trail.m_factorResize, &discs);
    return discs.reach;
  }
  for (size_t i = 1; i < points.size(); ++i) {
    cur->x = points[i].x;
    cur->y = points[i].y;
    cur->pressure = i < trail.pressures.size() ? trail.pressures[i] : kMissingPressure;
    cur->pointIndex = i + 1 == points.size() ? -1 : static_cast<int>(i);
    const bool outside = segmentOutside(segmentClip, *prev, *cur);
    drawLine(&target, prev, cur, &state, &mask, false, scratch, scale, outside, trail.m_factorResize, &discs);
    std::swap(prev, cur);
  }
  return discs.reach;
}

// Work images of the first generation, shared by every call of the process
// (the caller serialises drawing): the stroke is drawn with a margin of 128.
struct FirstGenerationImages {
  cv::Mat render;
  cv::Mat maskRecording;
  cv::Mat maskAll;
  std::vector<kelvoPoint> scratch = std::vector<kelvoPoint>(maxPointSizeBetween2Points);
  // Outside this box render is paper (255): the stamps of strokes whose ink
  // the tracing has not yet whitened lie in it.
  cv::Rect dirty;
  // A stroke's points in the work image, kept for the next stroke's.
  std::vector<cv::Point> work;
};
FirstGenerationImages& firstGeneration() {
  static FirstGenerationImages images;
  return images;
}

void drawFirstGeneration(CIMAGE* dst, TrailContainer& trail, std::vector<FlagRect>& writeList, int scale,
                         cv::Rect* clip, int drawVersion, cv::Point offset, LogCounts& logs) {
  if (refused(dst, trail)) return;
  fiveStarTrail2StandTrail(trail);
  const int H = dst->height + 256, W = dst->width + 256;
  const bool repaired = !storedOutlineUsable(trail);
  if (repaired && trail.m_points.empty()) return;
  if (!repaired && !trail.m_contoursSrc.empty() && !isShadow(trail) &&
      (trail.m_points.empty() || (trail.m_renderFlag == 0 && trail.m_factorResize < 1.01))) {
    drawContoursOnCimage(dst, trail, false, scale, offset);
    return;
  }
  FirstGenerationImages& g = firstGeneration();
  const bool freshRender = g.render.rows != H || g.render.cols != W;
  updateImageBySize("imageForGetRenderArray", g.render, H, W, 255);
  if (freshRender) g.dirty = cv::Rect();
  updateImageBySize("maskRecordingMat", g.maskRecording, H, W, 0);
  updateImageBySize("maskALL", g.maskAll, H, W, 0);
  CIMAGE renderC{};
  setCimageData(&renderC, g.render.data, W, H, static_cast<int>(g.render.step), 1);
  const bool shadow = isShadow(trail);
  // A shadow keeps its page points; a stroke's are moved into the work image
  // in place.
  std::vector<cv::Point> shadowPoints;
  std::vector<cv::Point>& mapped = shadow ? shadowPoints : g.work;
  mappingTrailPoints2imageSize(trail, dst->width, dst->height, mapped, drawVersion);
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  const cv::Rect P = getPointsRect(mapped, minX, minY, maxX, maxY);
  const int dx = offset != cv::Point(0, 0) ? 128 - P.x : 128, dy = offset != cv::Point(0, 0) ? 128 - P.y : 128;
  std::vector<cv::Point> shadowWork;
  if (shadow) shadowWork = movePoints(mapped, dx, dy);
  std::vector<cv::Point>& work = shadow ? shadowWork : g.work;
  if (!shadow) {
    for (cv::Point& p : work) p = cv::Point(pageSum(p.x, dx), pageSum(p.y, dy));
  }
  // The work points' rectangle: the hold to the page keeps the points'
  // order, so their extremes are the stroke's moved and held.
  const int wx = pageSum(minX, dx), wy = pageSum(minY, dy);
  const cv::Rect workRect =
      work.empty() ? cv::Rect() : cv::Rect(wx, wy, pageSum(maxX, dx) - wx + 1, pageSum(maxY, dy) - wy + 1);
  if (shadow) {
    const bool shift = offset != cv::Point(0, 0);
    if (shift) mapped = movePoints(mapped, offset.x, offset.y);
    drawShadow(trail, dst, g.maskAll, mapped, g.scratch.data(), scale);
    if (shift)
      for (auto& c : trail.m_contoursSrc) c = movePoints(c, static_cast<float>(-offset.x), static_cast<float>(-offset.y));
    setBox(trail, getContourRect(trail));
  } else {
    if (!drawableSamples(trail)) return;
    cv::Rect segClip;
    if (clip != nullptr) {
      const cv::Rect hit = biggerRect(P, 100) & *clip;
      if (hit.width < 1 || hit.height < 1) return;
      // The clip is in the stroke's own pixels (before the offset), as the
      // test above takes it; the segment clip is it in the work image. The
      // mask builder shifts every listed rectangle by the work shift plus the
      // offset, so the writable rectangle is listed unshifted (less the
      // offset): listing the shifted one moved the writable area off the
      // stroke and nothing inside the clip was drawn.
      segClip = cv::Rect(clip->x + dx, clip->y + dy, clip->width, clip->height);
      writeList.push_back(FlagRect{clip->x - offset.x, clip->y - offset.y, clip->width, clip->height, 1, 0});
    }
    cv::Mat mask = getDisableAreaMask(trail, writeList, preRecordingwriteVector, g.maskRecording, g.maskAll, offset,
                                      dx, dy, 1);
    CIMAGE maskC{};
    setCimageData(&maskC, mask.data, mask.cols, mask.rows, static_cast<int>(mask.step), 1);
    if (trail.rrd.predictName == "straightLine" && work.size() >= 2)
      trail.m_MarkPenDFillDir.assign(2, cv::Point2f(work.front() - work.back()));
    // The all-writable mask is made 0 and never written. Until the stamps
    // are done (an exception may stop them) the whole image may hold ink.
    const cv::Rect before = g.dirty;
    g.dirty = cv::Rect(0, 0, W, H);
    const StampReach reach =
        drawSegments(renderC, maskC, g.scratch.data(), work, trail, scale, segClip, mask.data == g.maskAll.data);
    cv::Rect stamped;
    if (stampedBox(reach, workRect, W, H, stamped)) g.dirty = uniteRects(before, stamped);
  }
  traceFillAndKeep(dst, g.render, trail, workRect, cv::Point(dx, dy),
                   cv::Rect(6, 6, dst->width + 250, dst->height + 250), scale, offset, &P, work.size(), logs,
                   &g.dirty);
}

}  // namespace

void draw_on_cimage(CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch, std::vector<cv::Point>& points,
                    const TrailContainer& trail, int scale, const cv::Rect& segmentClip) {
  drawSegments(target, mask, scratch, points, trail, scale, segmentClip, false);
}

void draw_line_with_write_list_20220325(CIMAGE* destination, TrailContainer& trail, std::vector<FlagRect> writeList,
                                        bool, int scale, cv::Rect* clip, int drawVersion, cv::Point offset) {
  static LogCounts logs;
  guardedDraw(
      logs, trail, [&] { drawFirstGeneration(destination, trail, writeList, scale, clip, drawVersion, offset, logs); },
      [] {});
}

void draw_line_with_write_list(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                               std::vector<FlagRect> writeList, bool, int scale, cv::Rect* clip, int drawVersion,
                               cv::Point offset) {
  if (isShadow(trail)) {
    draw_line_with_write_list_20220325(destination, trail, writeList, false, scale, clip, drawVersion, offset);
    return;
  }
  static std::once_flag circles;
  std::call_once(circles, [&para] { initCircleMem(para); });
  // The painter has no width model for the pencil and the speed pen (6 and
  // 7): in version 4 they take the packed-bit generation, the anti-aliased
  // drawing they have in version 3, instead of drawing nothing.
  const bool painterless = trail.penType == 6 || trail.penType == 7;
  if ((drawVersion == 3 && trail.penType < 12) || (drawVersion == 4 && painterless)) {
    draw_line_with_write_list_20230608(para, destination, trail, writeList, false, scale, clip, drawVersion, offset);
  } else if (drawVersion == 3 || drawVersion == 4) {
    draw_line_with_write_list_20250528(para, destination, trail, writeList, false, scale, nullptr, drawVersion,
                                       offset);
  } else {
    draw_line_with_write_list_20220325(destination, trail, writeList, false, scale, clip, drawVersion, offset);
  }
}

void drawTrails(DRAW_PARA& para, std::vector<TrailContainer>& trails, CIMAGE* destination, cv::Rect* clip) {
  if (trails.empty()) return;
  if (destination == nullptr || destination->p == nullptr) {
    LOG(ERROR) << "drawTrails: no destination";
    return;
  }
  cv::Mat dst = cimage2Mat(destination);
  const bool flushEach = para.mapEachTrailToDst;
  para.mapEachTrailToDst = false;
  int colour = trails.front().penColor, pen = trails.front().penType;
  int mode = getColorBlendMode(pen, colour);
  for (TrailContainer& t : trails) {
    const int m = getColorBlendMode(t.penType, t.penColor);
    if (m != mode || t.penColor != colour) {
      resizeAndClear4X4bitImage1_4("drawTrails", para, dst, colour, pen, true, true, true);
      mode = m;
      colour = t.penColor;
      pen = t.penType;
    }
    draw_line_with_write_list(para, destination, t, {}, false, 1, clip, 3, cv::Point(0, 0));
  }
  resizeAndClear4X4bitImage1_4("drawTrails", para, dst, trails.back().penColor, trails.back().penType, true, true,
                               true);
  para.mapEachTrailToDst = flushEach;
}

namespace {

// Work objects of the 2022-10 generation (a margin of 100 on every side) and
// of the sample-point drawer (no margin): each function has its own set,
// created on its first call.
struct MarginImages {
  cv::Mat render;
  cv::Mat maskRecording;
  cv::Mat maskAll;
  std::vector<kelvoPoint> scratch = std::vector<kelvoPoint>(maxPointSizeBetween2Points);
};

// Brings the two masks to rows x cols (0), logging each change of size; a new
// "maskRecordingMat" gets the size-change sentinel so the next non-empty
// write list repaints it.
void sizeMasks(MarginImages& g, int rows, int cols, const CIMAGE* dst) {
  if (g.maskRecording.rows != rows || g.maskRecording.cols != cols) {
    ulog(ULOG_INFO,
         "update mask,maskRecordingMat.rows is %d ,image_rUp0->height is %d, maskRecordingMat.cols is %d "
         ",image_rUp0->width is %d",
         g.maskRecording.rows, dst->height, g.maskRecording.cols, dst->width);
    updateImageBySize("maskRecordingMat", g.maskRecording, rows, cols, 0);
  }
  if (g.maskAll.rows != rows || g.maskAll.cols != cols) {
    ulog(ULOG_INFO,
         "update mask,maskALL.rows is %d ,image_rUp0->height is %d, maskALL.cols is %d ,image_rUp0->width is %d",
         g.maskAll.rows, dst->height, g.maskAll.cols, dst->width);
    g.maskAll = cv::Mat(rows, cols, CV_8UC1, cv::Scalar(0));
  }
}

// The write mask of the two drawers: "maskALL" when neither the stroke nor
// the list has areas, else "maskRecordingMat", repainted (shifted by the
// margin) only when the list differs from the remembered one. The clip joins
// the list as a writable area in destination pixels.
cv::Mat& writeMaskWithMargin(MarginImages& g, const TrailContainer& trail, std::vector<FlagRect>& list,
                             const cv::Rect* clip, int margin) {
  if (clip != nullptr) list.push_back(FlagRect{clip->x, clip->y, clip->width, clip->height, 1, 0});
  if (trail.disableAreaList.empty() && list.empty()) return g.maskAll;
  unionDisableArea2secondArea(trail.disableAreaList, list);
  if (checkListSame(preRecordingwriteVector, list) == 0) {
    updateMask(g.maskRecording, list, margin, margin, 1);
    preRecordingwriteVector = list;
  }
  return g.maskRecording;
}

// True when the segment's neighbourhood (its span grown by 100) misses the
// clip moved by the margin.
bool segmentMissesClip(const cv::Rect* clip, int margin, const PointInfo2Draw& a, const PointInfo2Draw& b) {
  if (clip == nullptr) return false;
  const cv::Rect span(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
  const cv::Rect hit = biggerRect(span, 100) & (*clip + cv::Point(margin, margin));
  return hit.width < 1 || hit.height < 1 || hit.area() < 1;
}

// drawLine between consecutive points into image. The 2022-10 generation
// (dated) inks white as black (its work image is white), fills the end state
// and marks the last point -1; the sample-point drawer keeps the colour, a
// zero end state and indexes one behind.
void segmentLoop(CIMAGE& image, CIMAGE& mask, kelvoPoint* scratch, const std::vector<cv::Point>& pts,
                 const TrailContainer& trail, int scale, const cv::Rect* clip, int margin, bool dated) {
  PointInfo2Draw rec[2];
  for (PointInfo2Draw& r : rec) {
    fillRecord(r, trail, trail.penType);
    if (!dated) r.penColor = trail.penColor;
  }
  rec[0].x = pts[0].x;
  rec[0].y = pts[0].y;
  rec[0].pointIndex = 0;
  rec[0].pressure = trail.pressures[0];
  PointStateInfo state;
  if (dated) setEndPointStateInfo(trail.penType, pts, state);
  PointInfo2Draw* prev = &rec[0];
  PointInfo2Draw* cur = &rec[1];
  const size_t n = pts.size();
  for (size_t i = 1; i < n; ++i) {
    cur->x = pts[i].x;
    cur->y = pts[i].y;
    cur->pressure = i < trail.pressures.size() ? trail.pressures[i] : kMissingPressure;
    cur->pointIndex = dated ? (i + 1 == n ? -1 : static_cast<int>(i)) : static_cast<int>(i) - 1;
    const bool outside = segmentMissesClip(clip, margin, *prev, *cur);
    drawLine(&image, prev, cur, &state, &mask, false, scratch, scale, outside, 1.0);
    std::swap(prev, cur);
  }
}

constexpr int kMargin2022 = 100;

void draw2022(CIMAGE* dst, TrailContainer& trail, std::vector<FlagRect>& list, int scale, cv::Rect* clip,
              int mappingFlag, LogCounts& logs) {
  if (refused(dst, trail)) return;
  static MarginImages g;
  const int H = dst->height + 2 * kMargin2022, W = dst->width + 2 * kMargin2022;
  const bool repaired = !storedOutlineUsable(trail);
  if (repaired && trail.m_points.empty()) return;
  if (!repaired && !trail.m_contoursSrc.empty() && (trail.m_renderFlag == 0 || trail.m_points.empty())) {
    drawContoursOnCimage(dst, trail, false, scale, cv::Point(0, 0));
    return;
  }
  if (g.render.rows != H || g.render.cols != W) {
    ulog(ULOG_INFO,
         "update imageForGetRenderArray.rows is %d ,image_rUp0->height is %d, imageForGetRenderArray.cols is %d "
         ",image_rUp0->width is %d",
         g.render.rows, dst->height, g.render.cols, dst->width);
    g.render = cv::Mat(H, W, CV_8UC1, cv::Scalar(255));
  }
  sizeMasks(g, H, W, dst);
  CIMAGE renderC{};
  setCimageData(&renderC, g.render.data, W, H, static_cast<int>(g.render.step), 1);
  std::vector<cv::Point> pts;
  mappingTrailPoints2imageSize(trail, dst->width, dst->height, pts, mappingFlag);
  if (isShadow(trail)) {
    drawShadow(trail, dst, g.maskAll, pts, g.scratch.data(), scale);
    return;
  }
  pts = movePoints(pts, kMargin2022, kMargin2022);
  const cv::Rect P = getPointsRect(pts);
  if (!drawableSamples(trail)) return;
  if (clip != nullptr) {
    const cv::Rect hit = biggerRect(P, 100) & (*clip + cv::Point(kMargin2022, kMargin2022));
    if (hit.width < 1 || hit.height < 1 || hit.area() < 1) return;
  }
  cv::Mat& mask = writeMaskWithMargin(g, trail, list, clip, kMargin2022);
  CIMAGE maskC{};
  setCimageData(&maskC, mask.data, mask.cols, mask.rows, static_cast<int>(mask.step), 1);
  segmentLoop(renderC, maskC, g.scratch.data(), pts, trail, scale, clip, kMargin2022, true);
  traceFillAndKeep(dst, g.render, trail, P, cv::Point(kMargin2022, kMargin2022),
                   cv::Rect(6, 6, dst->width + 194, dst->height + 194), scale, cv::Point(0, 0), nullptr, pts.size(),
                   logs, nullptr);
}

// Diagonal dashes over the rectangle: one every s pixels of a row, each d
// long, moving one pixel left from row to row.
void hatchRect(CIMAGE* dst, const cv::Rect& r, int s, int d) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    unsigned char* row = dst->p + static_cast<size_t>(y) * dst->widthStep;
    for (int start = r.x + s - (y - (y / s) * s); start + d < r.x + r.width - 1; start += s) {
      for (int x = std::max(start, 0); x < std::min(start + d, static_cast<int>(dst->width)); ++x) row[x] = 0;
    }
  }
}

void drawSamplePoints(CIMAGE* dst, TrailContainer& trail, std::vector<FlagRect>& list, int scale, cv::Rect* clip) {
  if (refused(dst, trail, "trailStatus ")) return;
  static MarginImages g;
  sizeMasks(g, dst->height, dst->width, dst);
  std::vector<cv::Point> pts;
  mappingTrailPoints2imageSize(trail, dst->width, dst->height, pts, 1);
  if (trail.rrd.predictName == "shadowRect") {
    int s = trail.m_thickness / 100 * scale;
    if (s < 2) s = 15;
    const cv::Rect r = getPointsRect(pts) & cv::Rect(0, 0, dst->width, dst->height);
    if (r.area() >= 1) hatchRect(dst, r, s, 3 * scale);
    return;
  }
  if (!drawableSamples(trail)) return;
  if (clip != nullptr) {
    const cv::Rect hit = biggerRect(getPointsRect(pts), 100) & *clip;
    if (hit.width < 1 || hit.height < 1 || hit.area() < 1) return;
  }
  cv::Mat& mask = writeMaskWithMargin(g, trail, list, clip, 0);
  CIMAGE maskC{};
  setCimageData(&maskC, mask.data, mask.cols, mask.rows, static_cast<int>(mask.step), 1);
  segmentLoop(*dst, maskC, g.scratch.data(), pts, trail, scale, clip, 0, false);
}

}  // namespace

void draw_line_with_write_list_20221010(CIMAGE* destination, TrailContainer& trail, std::vector<FlagRect> writeList,
                                        bool, int scale, cv::Rect* clip, int mappingFlag) {
  static LogCounts logs;
  guardedDraw(
      logs, trail, [&] { draw2022(destination, trail, writeList, scale, clip, mappingFlag, logs); }, [] {});
}

void draw_line_with_sample_points(CIMAGE* destination, TrailContainer& trail, std::vector<FlagRect> writeList, bool,
                                  int scale, cv::Rect* clip) {
  static LogCounts logs;
  guardedDraw(
      logs, trail, [&] { drawSamplePoints(destination, trail, writeList, scale, clip); }, [] {});
}
