#include "draw_line/wpainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "draw_line/pentip.h"
#include "draw_line/renderimage.h"
#include "draw_line/writedisable.h"
#include "draw_line/linewidth.h"
#include "draw_line/adjusttrailcontainer.h"
#include "tools/simplemath.h"
#include "draw_line/drawContoursByBit.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace wd {

namespace {
// The pairs a width's table holds: eight shifts of the first disc, and the
// second's place within two bit pixels both ways.
constexpr size_t kPairPlaces = 8 * 25;
// Discs of fewer rows are stamped alone: their pairs save less than the
// pairing costs.
constexpr size_t kPairRowsLeast = 12;
}  // namespace

bool DEBUG_PAINTER_ANTI_MODE = false;

void set_DEBUG_PAINTER_ANTI_MODE(bool on) { DEBUG_PAINTER_ANTI_MODE = on; }

wPainter::wPainter() {
  LOG(INFO) << "init painter";
  // The state record starts as after a reset of its stroke fields.
  m_pointStateInfo.preWidth = -1;
  m_pointStateInfo.difStartPointX = -1;
  m_pointStateInfo.difStartPointY = -1;
  m_pointStateInfo.difEndPointX = -1;
  m_pointStateInfo.difEndPointY = -1;
  setBrush(MY_BRUSH());
  m_linePoints.reserve(LINE_POINTS_CAPACITY);
  m_lineWidths.reserve(LINE_POINTS_CAPACITY);
  clearNotImagePara();
  setDrawOffset(cv::Point(0, 0));
  m_circleWorkMat = cv::Mat::zeros(CIRCLE_WORK_SIZE, CIRCLE_WORK_SIZE, CV_8UC1);
  LOG(INFO) << "end init";
}

wPainter::~wPainter() {
  m_dirQueue.clear();
  m_dirQueueBackup.clear();
}

void wPainter::setBrush(MY_BRUSH brush) {
  m_curBrush = std::move(brush);
  BRUSH_MEM_CHOOSE::getInstance()->chooseBrushMem(m_curBrush, m_brushMats, m_brushOffsets, m_brushMat);
}

void wPainter::setDrawOffset(cv::Point offset) {
  if (offset != m_drawOffset) {
    LOG(INFO) << "not same, set offset "
              << "[" << m_drawOffset.x << ", " << m_drawOffset.y << "]";
  }
  m_drawOffset = offset;
  m_bitOrigin = cv::Point(offset.x * m_scale + m_marginBytes * 8, offset.y * m_scale + m_marginRows);
}

void wPainter::clearNotImagePara() {
  m_nearStart = true;
  m_samplePoints.clear();
  m_rawSamples.clear();
  m_dirQueue.clear();
  m_antiPoints.clear();
  m_pointStateInfo.dirAgainstCount = 0;
  m_pointStateInfo.dirWithCount = 0;
  m_dirFlipped = false;
  m_pointStateInfo.difStartPointX = -1;
  m_pointStateInfo.difStartPointY = -1;
  m_pointStateInfo.preWidth = -1;
  m_pointStateInfo.sameWidthCount = 0;
  m_rotateAngle = 0;
  m_sampleCount = 0;
  m_widthSum = 0.0f;
  m_widthCount = 0;
  m_strokeDirtyBitRect = cv::Rect(0, 0, 0, 0);
  m_strokeDirtyRect = cv::Rect(0, 0, 0, 0);
}

void wPainter::realTimeDrawRestoreSamePointDraw2ParaToOriginal() {
  if (!m_liveMode) return;
  m_lastSample = m_lastSampleBackup;
  m_pointStateInfo = m_pointStateInfoBackup;
  m_dirQueue = m_dirQueueBackup;
  LOG_FIRST_N(WARNING, 1) << "realTimeDrawRestoreSamePointDraw2ParaToOriginal";
}

namespace {

std::string sizeText(const cv::Mat& m) { return "[" + std::to_string(m.cols) + " x " + std::to_string(m.rows) + "]"; }

// The coordinates of p as ints when both are integers in the int range
// (then lroundInline gives the same); false for any other point.
inline bool integerPoint(const cv::Point2f& p, int& x, int& y) {
#if defined(__SSE2__)
  // Truncated and converted back: equal only for integers (out of range,
  // the conversion gives INT_MIN, equal only to -2^31 itself).
  const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)));
  const __m128i t = _mm_cvttps_epi32(v);
  if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_cvtepi32_ps(t), v)) & 3) != 3) return false;
  x = _mm_cvtsi128_si32(t);
  y = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
  return true;
#else
  if (!(p.x < 4194304.0f && p.x > -4194304.0f && p.y < 4194304.0f && p.y > -4194304.0f)) return false;
  x = static_cast<int>(p.x);
  y = static_cast<int>(p.y);
  return static_cast<float>(x) == p.x && static_cast<float>(y) == p.y;
#endif
}

// The rectangle of a bounding box's extremes as getPointsRect gives it,
// each side rounded.
cv::Rect rectOfExtremes(float minX, float minY, float maxX, float maxY) {
  const float width = maxX - minX + 1, height = maxY - minY + 1;
#if defined(__SSE2__)
  // Integer sides (the common case) are taken as they are, all four at once,
  // as integerPoint takes a point's.
  const __m128 sides = _mm_setr_ps(minX, minY, width, height);
  const __m128i whole = _mm_cvttps_epi32(sides);
  if (_mm_movemask_ps(_mm_cmpeq_ps(_mm_cvtepi32_ps(whole), sides)) == 15) {
    alignas(16) int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), whole);
    return cv::Rect(v[0], v[1], v[2], v[3]);
  }
#endif
  return cv::Rect(static_cast<int>(lroundInline(minX)), static_cast<int>(lroundInline(minY)),
                  static_cast<int>(lroundInline(width)), static_cast<int>(lroundInline(height)));
}

// What Mat::empty tells (no data, no dimensions or no elements), inline: a
// sample asks it of two images.
inline bool noPixels(const cv::Mat& m) {
  if (m.data == nullptr || m.dims == 0) return true;
  return m.dims <= 2 ? m.rows == 0 || m.cols == 0 : m.total() == 0;
}

// Fills a CV_8UC1 image with a pattern whose rows repeat every two rows:
// value(x, y) for the first two rows, copied into the others.
template <typename Value>
void fillHalftone(cv::Mat& image, Value value) {
  for (int y = 0; y < std::min(image.rows, 2); ++y) {
    uint8_t* p = image.ptr<uint8_t>(y);
    for (int x = 0; x < image.cols; ++x) p[x] = static_cast<uint8_t>(value(x, y));
  }
  for (int y = 2; y < image.rows; ++y) std::memcpy(image.ptr<uint8_t>(y), image.ptr<uint8_t>(y % 2), image.cols);
}


}  // namespace

// ---- Binding --------------------------------------------------------------------

void wPainter::setImage2paint(cv::Mat& dst) {
  if (dst.size() != m_image2draw.size()) {
    LOG(INFO) << "set image2draw size is " << sizeText(dst);
  }
  m_image2draw = dst;
  if (dst.empty() || dst.data == nullptr || dst.type() != CV_8UC1) {
    m_image2drawRect = cv::Rect(0, 0, 0, 0);
    LOG(ERROR) << " set image bad";
    return;
  }
  if (m_debugDots) {
    LOG(ERROR) << "this is m_debugImage2drawDots code";
    updateImageBySizeIfChanged("debugDots", m_debugImage2drawDots, m_scale * dst.rows, m_scale * dst.cols,
                               cv::Scalar(0));
  }
  m_image2drawRect = cv::Rect(0, 0, dst.cols, dst.rows);
  m_bitImageCols = m_scale * dst.cols / 8 + 2 * m_marginBytes;
  m_bitImageRows = m_scale * dst.rows + 2 * m_marginRows;
  updateImageBySizeIfChanged("imageForGetSingleTrailC", imageForGetSingleTrailC, m_bitImageRows, m_bitImageCols,
                             m_bitFill);
  const cv::Size maskSize = maskRecordingMat.size();
  updateImageBySizeIfChanged("maskRecordingMat", maskRecordingMat, m_bitImageRows, m_bitImageCols, m_bitFill);
  // A new mask holds no areas: the list must be painted into it again.
  if (maskRecordingMat.size() != maskSize) m_writeDisableList.clear();
  if (m_halftoneMask101.size() != dst.size()) {
    updateImageBySizeIfChanged("-101", m_halftoneMask101, dst.rows, dst.cols, cv::Scalar(0));
    fillHalftone(m_halftoneMask101, [](int x, int y) { return (x + y) % 2 == 1 ? 255 : 0; });
  }
  if (m_halftoneMask102.size() != dst.size()) {
    updateImageBySizeIfChanged("-102", m_halftoneMask102, dst.rows, dst.cols, cv::Scalar(0));
    fillHalftone(m_halftoneMask102, [](int x, int y) { return x % 2 == 1 && y % 2 == 1 ? 0 : 255; });
  }
  m_bitInnerRect =
      cv::Rect(m_marginBytes, m_marginRows, m_bitImageCols - 2 * m_marginBytes, m_bitImageRows - 2 * m_marginRows);
  m_dirtyRect = m_bitInnerRect;
}

void wPainter::updateDisableArea(const std::vector<FlagRect>& areas, int angle) {
  m_newWriteDisableList.clear();
  std::vector<FlagRect> copy = areas;
  for (FlagRect& r : copy) {
    if (angle == 270) {
      const FlagRect old = r;
      r.x = old.y;
      r.y = m_image2draw.rows - old.x - old.width;
      r.width = old.height;
      r.height = old.width;
    }
    LOG(INFO) << "setWriteDisable " << r.x << "," << r.y << "," << r.width << "," << r.height << " flag is " << r.flag;
  }
  if (m_drawOffset == cv::Point(0, 0)) {
    for (FlagRect& r : copy) {
      r.x = m_scale * r.x / 8;
      r.width = m_scale * r.width / 8;
      r.y = m_scale * r.y;
      r.height = m_scale * r.height;
      r.flag = r.flag >= 1 ? -1 : 1;
    }
  } else {
    for (FlagRect& r : copy) {
      r.x += m_drawOffset.x;
      r.y += m_drawOffset.y;
    }
  }
  for (FlagRect& r : copy) {
    r.x += m_marginBytes;
    r.y += m_marginRows;
  }
  m_newWriteDisableList = std::move(copy);
}

bool wPainter::adjustSamplePoint(bool isLast, const cv::Point2f& in, cv::Point2f& out) {
  out = in;
  if (!(m_smoothEnable && m_smooth)) return true;
  m_rawSamples.push_back(in);
  const int w = m_smoothWindow;
  if (w < 2) return true;
  const int n = static_cast<int>(m_rawSamples.size());
  if (n % w == 1) {
    if (n == 1) return true;
    cv::Point2f sum(0, 0);
    for (int i = n - w; i < n; ++i) sum += m_rawSamples[i];
    out = sum / static_cast<float>(w);
    return true;
  }
  return isLast;
}

int wPainter::getLineMeanWidth() {
  // Nothing in this painter accumulates widths; without a count there is no mean.
  if (m_widthCount == 0 || m_scale == 0) return 0;
  double r = std::round(m_widthSum / (static_cast<double>(m_scale) * m_widthCount)) * 100 + 20;
  if (!m_samplePoints.empty()) {
    cv::Point2f d = m_samplePoints.back() - m_samplePoints.front();
    d.y = -d.y;
    const double len = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y);
    if (len > 1e-6) {
      d *= static_cast<float>(1.0 / len);
    } else {
      LOG(INFO) << " bad distance";
    }
    const double a = m_curBrush.discretizeAngle * CV_PI / 180.0;
    const double q = m_curBrush.ratio;
    const double g = d.y * std::cos(a) + d.x * std::sin(a);
    const double e = d.x * std::cos(a) - d.y * std::sin(a);
    r = std::sqrt(g * g * r * r + e * e * (r * q) * (r * q));
  }
  return static_cast<int>(r);
}

// ---- Bit-image stages -----------------------------------------------------------

namespace {

inline void orWord(uint8_t* to, uint64_t bits) {
  uint64_t v;
  std::memcpy(&v, to, 8);
  v |= bits;
  std::memcpy(to, &v, 8);
}

// ORs a fast mask's words at the point's byte (d: its first word's byte,
// groupsAt: that of its groups): one word a row, its eight bytes within the
// mask's blocks. The lead rows past whole groups of eight come first, then
// eight at a time. Inlined into both stamping loops: as a call it would keep
// their values out of registers.
__attribute__((always_inline)) inline void orWords(const uint64_t* word, size_t lead, size_t groups, uint8_t* d,
                                                 uint8_t* groupsAt, size_t stride) {
  switch (lead) {
    case 7:
      orWord(d + 6 * stride, word[6]);
      [[fallthrough]];
    case 6:
      orWord(d + 5 * stride, word[5]);
      [[fallthrough]];
    case 5:
      orWord(d + 4 * stride, word[4]);
      [[fallthrough]];
    case 4:
      orWord(d + 3 * stride, word[3]);
      [[fallthrough]];
    case 3:
      orWord(d + 2 * stride, word[2]);
      [[fallthrough]];
    case 2:
      orWord(d + stride, word[1]);
      [[fallthrough]];
    case 1:
      orWord(d, word[0]);
      break;
    default:
      break;
  }
  d = groupsAt;
  word += lead;
  const size_t stride8 = 8 * stride;
  for (size_t g = groups; g != 0; --g, word += 8, d += stride8) {
#pragma GCC unroll 8
    for (size_t r = 0; r < 8; ++r) orWord(d + r * stride, word[r]);
  }
}

__attribute__((always_inline)) inline void orMaskWords(const wPainter::StampMask& s, uint8_t* point, size_t stride) {
  orWords(s.words, s.lead, s.groups, point + s.wordsAt, point + s.groupsAt, stride);
}

#if defined(__SSE2__)
// The points i, i + step, ... before end of a walk (integers in the int
// range), all of one width whose entries (one a bit shift, at `entries`)
// are learnt in this generation, fast and inside the image for the point,
// stamped in a loop of its own that calls nothing, so that it keeps its
// values in registers. Returns the first point that is not such a point,
// or end; box: the lanes of the narrow masks' box (low, high), widened.
// Unchecked: the caller knows every point to be such a point.
template <bool Checked>
size_t stampKnownDiscs(const cv::Point2f* points, size_t i, size_t end, size_t step,
                       const wPainter::StampMask* entries, unsigned generation, uint8_t* image, size_t stride,
                       __m128i* box) {
  __m128i low = box[0], high = box[1];
  for (; i < end; i += step) {
    const __m128i t = _mm_cvttps_epi32(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(points + i))));
    const int x = _mm_cvtsi128_si32(t);
    const int y = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
    const wPainter::StampMask& s = entries[x & 7];
    if (Checked && (s.generation != generation || !s.fast || static_cast<uint32_t>(x) - s.x0 >= s.xs ||
                    static_cast<uint32_t>(y) - s.y0 >= s.ys)) {
      break;
    }
    const int bx = x >> 3;
    const __m128i corner = _mm_add_epi16(_mm_shuffle_epi32(_mm_cvtsi32_si128((y << 16) | bx), 0),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(s.box)));
    low = _mm_min_epi16(low, corner);
    high = _mm_max_epi16(high, corner);
    orMaskWords(s, image + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride) + bx, stride);
  }
  box[0] = low;
  box[1] = high;
  return i;
}

// The words of entries[k] at a point ORed with those of the mask at the
// point + (dx, dy), as rows of one word each, when every row's bits of the
// two lie within eight bytes; the words are read within both masks' byte
// columns, and so within the image where both masks are. They are appended
// to the width's store of pair words.
__attribute__((noinline)) void learnPair(const wPainter::StampMask* entries, int k, int dx, int dy, size_t stride,
                                         wPainter::PairWords& pair, std::vector<uint64_t>& store) {
  struct Placed {
    const wPainter::StampMask* s;
    int row, byte, maskByte;
  };
  // A point dx bit pixels on lies (k + dx) / 8 bytes on (rounded down), at
  // shift (k + dx) & 7.
  auto placed = [&](int ddx, int ddy) {
    const wPainter::StampMask& s = entries[(k + ddx) & 7];
    const int bytes = (k + ddx + 8) / 8 - 1;
    return Placed{&s, ddy + s.wordRow, bytes + s.wordByte, bytes + s.offset.x};
  };
  const Placed parts[2] = {placed(0, 0), placed(dx, dy)};
  int r0 = INT_MAX, r1 = INT_MIN, b0 = INT_MAX, b1 = INT_MIN, m0 = INT_MAX, m1 = INT_MIN;
  for (const Placed& p : parts) {
    r0 = std::min(r0, p.row);
    r1 = std::max(r1, p.row + static_cast<int>(p.s->wordRows));
    b0 = std::min(b0, p.byte);
    b1 = std::max(b1, p.byte + 8);
    m0 = std::min(m0, p.maskByte);
    m1 = std::max(m1, p.maskByte + p.s->cols);
  }
  const size_t width = static_cast<size_t>(b1 - b0);
  std::vector<uint8_t> area(static_cast<size_t>(r1 - r0) * width, 0);
  for (const Placed& p : parts) {
    for (size_t r = 0; r < p.s->wordRows; ++r)
      orWord(area.data() + (p.row - r0 + r) * width + (p.byte - b0), p.s->words[r]);
  }
  int lo = INT_MAX, hi = INT_MIN;
  for (size_t i = 0; i < area.size(); ++i) {
    if (area[i] == 0) continue;
    lo = std::min(lo, static_cast<int>(i % width));
    hi = std::max(hi, static_cast<int>(i % width));
  }
  pair.state = 2;
  if (lo > hi) return;
  // Eight bytes from the first that holds bits, moved left to stay in the masks' columns.
  const int at = std::max(std::min(b0 + lo, m1 - 8), m0);
  if (at > b0 + lo || at + 8 <= b0 + hi || at - b0 + 8 > static_cast<int>(width) || at < b0) return;
  const size_t rows = static_cast<size_t>(r1 - r0);
  const size_t lead = rows & 7;
  const int64_t wordsAt = static_cast<int64_t>(r0) * static_cast<int64_t>(stride) + at;
  const int64_t groupsAt = wordsAt + static_cast<int64_t>(lead * stride);
  // The record's fields: offsets in 32 bits, the groups in a byte, the
  // words' index in 32 bits.
  auto fits32 = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!fits32(wordsAt) || !fits32(groupsAt) || rows / 8 > UINT8_MAX || store.size() + rows > UINT32_MAX) return;
  pair.words = static_cast<uint32_t>(store.size());
  for (size_t r = 0; r < rows; ++r) {
    uint64_t v;
    std::memcpy(&v, area.data() + r * width + (at - b0), 8);
    store.push_back(v);
  }
  pair.lead = static_cast<uint8_t>(lead);
  pair.groups = static_cast<uint8_t>(rows / 8);
  pair.wordsAt = static_cast<int32_t>(wordsAt);
  pair.groupsAt = static_cast<int32_t>(groupsAt);
  // The box of the two, from the first point's byte and row.
  const int16_t* first = parts[0].s->box;
  const int16_t* second = parts[1].s->box;
  const int16_t sx = static_cast<int16_t>(parts[1].maskByte - parts[1].s->offset.x), sy = static_cast<int16_t>(dy);
  pair.box[0] = std::min<int16_t>(first[0], static_cast<int16_t>(second[0] + sx));
  pair.box[1] = std::min<int16_t>(first[1], static_cast<int16_t>(second[1] + sy));
  pair.box[2] = std::max<int16_t>(first[2], static_cast<int16_t>(second[2] + sx));
  pair.box[3] = std::max<int16_t>(first[3], static_cast<int16_t>(second[3] + sy));
  pair.state = 1;
}

// stampKnownDiscs unchecked, taking two points a time where the second lies
// within two bit pixels of the first and their masks' rows fit in a word a
// row: the pair's words, learnt once a width and place, are ORed in one
// pass, about half the rows of the two discs. The box is widened by both.
void stampRunInPairs(const cv::Point2f* points, size_t i, size_t end, size_t step, const wPainter::StampMask* entries,
                     wPainter::WidthReach& reach, uint8_t* image, size_t stride, __m128i* box) {
  wPainter::PairWords* const pairs = reach.pairs.data();
  // The width's pair words; learning a pair may move them.
  const uint64_t* store = reach.pairWords.data();
  __m128i low = box[0], high = box[1];
  auto pointAt = [points](size_t j, int& x, int& y) {
    const __m128i t = _mm_cvttps_epi32(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(points + j))));
    x = _mm_cvtsi128_si32(t);
    y = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
  };
  // Only the box's first four lanes are read back at the end, so a pair's
  // box is loaded as its four lanes alone.
  auto widenBy = [&](int x, int y, __m128i by) {
    const __m128i corner = _mm_add_epi16(_mm_shuffle_epi32(_mm_cvtsi32_si128((y << 16) | (x >> 3)), 0), by);
    low = _mm_min_epi16(low, corner);
    high = _mm_max_epi16(high, corner);
  };
  auto boxOf = [](const wPainter::StampMask& s) { return _mm_load_si128(reinterpret_cast<const __m128i*>(s.box)); };
  if (i >= end) return;
  // The point at i, converted once: when it is not paired, the next point
  // read for the pair test is the next one at i.
  int x, y;
  pointAt(i, x, y);
  while (end - i > step) {
    int nx, ny;
    pointAt(i + step, nx, ny);
    const int k = x & 7;
    uint8_t* const point = image + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride) + (x >> 3);
    const unsigned a = static_cast<unsigned>(nx - x + 2), b = static_cast<unsigned>(ny - y + 2);
    if (a <= 4 && b <= 4) {
      wPainter::PairWords& pair = pairs[static_cast<size_t>(k) * 25 + b * 5 + a];
      // Usable pairs are the common case: one test for them.
      bool usable = pair.state == 1;
      if (!usable && pair.state == 0) {
        learnPair(entries, k, nx - x, ny - y, stride, pair, reach.pairWords);
        store = reach.pairWords.data();
        usable = pair.state == 1;
      }
      if (usable) {
        widenBy(x, y, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair.box)));
        orWords(store + pair.words, pair.lead, pair.groups, point + pair.wordsAt, point + pair.groupsAt, stride);
        i += 2 * step;
        if (i >= end) {
          box[0] = low;
          box[1] = high;
          return;
        }
        pointAt(i, x, y);
        continue;
      }
    }
    const wPainter::StampMask& s = entries[k];
    widenBy(x, y, boxOf(s));
    orMaskWords(s, point, stride);
    i += step;
    x = nx;
    y = ny;
  }
  // The last point, alone.
  {
    const wPainter::StampMask& s = entries[x & 7];
    widenBy(x, y, boxOf(s));
    orMaskWords(s, image + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride) + (x >> 3), stride);
  }
  box[0] = low;
  box[1] = high;
}
#endif

}  // namespace

void wPainter::getPartCircle(int w) {
  if (w < 0 || w > 872 || m_brushOffsets[0] == nullptr || w >= static_cast<int>(m_brushOffsets[0]->size()) ||
      (*m_brushOffsets[0])[w].x != 9999) {
    return;
  }
  if (m_brushMat.empty()) return;
  const int s = std::min(std::max(w + m_circleExtra, m_scale), 872);
  cv::Mat resized;
  cv::resize(m_brushMat, resized, cv::Size(s, s), 0, 0, cv::INTER_LINEAR);
  // A mask of side s is copied into the work image at most seven columns
  // from its left and cleared again, so the rest of the work image stays
  // clear: the part a mask can reach is all that is checked for leftovers.
  cv::Mat work = m_circleWorkMat(
      cv::Rect(0, 0, std::min(s + 8, m_circleWorkMat.cols), std::min(s, m_circleWorkMat.rows)));
  for (int k = 0; k < BRUSH_MEM_CHOOSE::SHIFTS; ++k) {
    cv::Point offset;
    cv::Mat mask = getCircleBitMat(resized, work, s, offset, k, 872);
    (*m_brushMats[k])[w] = mask;
    (*m_brushOffsets[k])[w] = offset;
  }
  BRUSH_MEM_CHOOSE::getInstance()->masksChanged();
}

cv::Mat wPainter::getCircleBitMat(cv::Mat& mask, cv::Mat& work, int size, cv::Point& offset, int shift, int maxSize) {
  if (mask.empty()) {
    LOG_FIRST_N(ERROR, 3) << " resize image is empty!!";
  }
  const int d = std::min(maxSize, std::max(size, m_scale));
  const int t = d / 2;
  const int u = t - shift < 1 ? 0 : (t - shift + 7) / 8;
  const int v = shift + t >= 8 ? u + (shift + t) / 8 : u;
  const int g = shift + 8 * u - t;
  const cv::Rect target = cv::Rect(g, 0, mask.cols, mask.rows) & cv::Rect(0, 0, work.cols, work.rows);
  if (target.size() != mask.size()) {
    LOG_FIRST_N(ERROR, 1) << sizeText(mask) << " " << rectLogText(target);
  }
  cv::Mat out = cv::Mat::zeros(d, (v + 16) / 16 * 16, CV_8UC1);
  if (target.area() > 0) {
    mask(cv::Rect(target.x - g, 0, target.width, target.height)).copyTo(work(target));
    for (int i = 0; i < std::min(target.height, d); ++i) {
      const uint8_t* w = work.ptr<uint8_t>(i);
      uint8_t* o = out.ptr<uint8_t>(i);
      for (int j = target.x; j < target.x + target.width; ++j) {
        if (w[j] != 0 && j / 8 < out.cols) o[j / 8] |= static_cast<uint8_t>(128 >> (j % 8));
      }
    }
    work(target).setTo(0);
    const int left = cv::countNonZero(work);
    if (left != 0) LOG(ERROR) << " cv::countNonZero(imageBigger) " << left;
  }
  offset = cv::Point(-u, -d / 2);
  return out;
}

bool wPainter::stampPoint(cv::Mat& bitImage, size_t i) { return stampDisc(bitImage, m_linePoints[i], m_lineWidths[i]); }

bool wPainter::stampDisc(cv::Mat& bitImage, const cv::Point2f& p, float width) {
  const int x = static_cast<int>(lroundInline(p.x));
  const int k = x & 7;
  const int w = static_cast<int>(width);
  if (w < 0 || w > 872 || m_brushOffsets[k] == nullptr || w >= static_cast<int>(m_brushOffsets[k]->size())) {
    return false;
  }
  if ((*m_brushOffsets[k])[w].x == 9999) getPartCircle(w);
  const cv::Point off = (*m_brushOffsets[k])[w];
  const cv::Mat& mask = (*m_brushMats[k])[w];
  // A mask is a 2-D image: empty exactly when it has no data, rows or columns.
  if (off.x == 9999 || mask.data == nullptr || mask.rows <= 0 || mask.cols <= 0) return false;
  const long y = lroundInline(p.y);
  const cv::Rect at(off.x + (x >> 3), off.y + static_cast<int>(y), mask.cols, mask.rows);
  if ((at & cv::Rect(0, 0, bitImage.cols, bitImage.rows)) != at) {
    LOG_FIRST_N(WARNING, 3) << "imageTmp.size()" << sizeText(bitImage) << sizeText(mask) << " from (" << at.x << ", "
                            << at.y << ")]"
                            << "curPoint(" << x << "," << y << ")";
    return false;
  }
  if (bitImage.type() == CV_8UC1 && mask.type() == CV_8UC1) {
    orPackedRows(bitImage.ptr(at.y) + at.x, bitImage.step[0], mask.data, mask.step[0], mask.rows,
                 16 * (mask.cols / 16));
    if (m_inkSink.on) m_inkSink.add(at);
  }
  return true;
}

void wPainter::stampLinePoints(cv::Mat& bitImage, size_t step) {
  constexpr int SHIFTS = BRUSH_MEM_CHOOSE::SHIFTS, WIDTHS = 873;
  // The cache is one for the process: asked for once, not at every call.
  static BRUSH_MEM_CHOOSE& cache = *BRUSH_MEM_CHOOSE::getInstance();
  // What is known of a mask holds while the masks (the mask vectors and the
  // cache's epoch) and the image's size, type and row step stay: a change
  // starts a new generation.
  if (!std::equal(std::begin(m_brushMats), std::end(m_brushMats), std::begin(m_brushSlotFor)) ||
      bitImage.size() != m_stampImageSize || bitImage.type() != m_stampImageType ||
      bitImage.step[0] != m_stampImageStep || cache.maskEpoch() != m_stampMaskEpoch) {
    std::copy(std::begin(m_brushMats), std::end(m_brushMats), std::begin(m_brushSlotFor));
    m_stampMaskEpoch = cache.maskEpoch();
    m_brushSlot = cache.slotOf(m_brushMats);
    m_stampImageSize = bitImage.size();
    m_stampImageType = bitImage.type();
    m_stampImageStep = bitImage.step[0];
    ++m_stampGeneration;
    if (m_stamps.size() < static_cast<size_t>(SHIFTS) * WIDTHS) m_stamps.resize(static_cast<size_t>(SHIFTS) * WIDTHS);
  }
  const int slot = m_brushSlot;
  // Every byte column and row of the image, and so every corner of a mask
  // inside it, is a 16-bit value.
  const bool narrowImage = bitImage.cols <= INT16_MAX && bitImage.rows <= INT16_MAX;
  // [lo, hi] as a start and a count, held to the int range; empty when hi < lo.
  auto range = [](int64_t lo, int64_t hi, uint32_t& start, uint32_t& count) {
    lo = std::max<int64_t>(lo, INT_MIN);
    hi = std::min<int64_t>(hi, INT_MAX);
    start = static_cast<uint32_t>(lo);
    count = hi < lo ? 0 : static_cast<uint32_t>(hi - lo + 1);
  };
  // The entry of (shift k, width w); null: the point is left to stampPoint
  // (refused, its mask built there, or not packed).
  auto lookUp = [&](int k, int w) -> const StampMask* {
    if (static_cast<unsigned>(w) <= 872) {
      // Known in this generation: the checks below held when it was learnt.
      const StampMask& s = m_stamps[static_cast<size_t>(w) * SHIFTS + k];
      if (s.generation == m_stampGeneration) return s.usable ? &s : nullptr;
    }
    if (w < 0 || w > 872 || m_brushOffsets[k] == nullptr || w >= static_cast<int>(m_brushOffsets[k]->size()) ||
        (*m_brushOffsets[k])[w].x == 9999) {
      return nullptr;
    }
    const cv::Mat& mask = (*m_brushMats[k])[w];
    StampMask& s = m_stamps[static_cast<size_t>(w) * SHIFTS + k];
    s = StampMask();
    s.generation = m_stampGeneration;
    s.source = mask.data;
    s.usable = mask.data != nullptr && mask.rows > 0 && mask.cols > 0 && mask.type() == CV_8UC1 &&
               bitImage.type() == CV_8UC1;
    if (!s.usable) return nullptr;
    s.mask = &mask;
    s.cols = mask.cols;
    s.rows = mask.rows;
    s.offset = (*m_brushOffsets[k])[w];
    if (slot >= 0 && w < static_cast<int>(cache.maskWords[slot][k].size())) {
      const MaskWords& words = maskWordsOf(cache.maskWords[slot][k][w], mask);
      if (words.fits) {
        s.words = words.words.data();
        s.wordRows = words.words.size();
        s.wordAt = static_cast<size_t>(words.first) * bitImage.step[0] + static_cast<size_t>(words.byte);
        s.wordRow = s.offset.y + words.first;
        s.wordByte = s.offset.x + words.byte;
      }
    }
    // The mask's first byte lands at offset.x + (x >> 3), its first row at offset.y + y.
    const int64_t bx = -static_cast<int64_t>(s.offset.x), by = -static_cast<int64_t>(s.offset.y);
    range(8 * bx, 8 * (bx + bitImage.cols - mask.cols) + 7, s.x0, s.xs);
    range(by, by + bitImage.rows - mask.rows, s.y0, s.ys);
    s.maskAt = static_cast<ptrdiff_t>(s.offset.y) * static_cast<ptrdiff_t>(bitImage.step[0]) + s.offset.x;
    s.wordsAt = s.maskAt + static_cast<ptrdiff_t>(s.wordAt);
    const int corners[4] = {s.offset.x, s.offset.y, s.offset.x + mask.cols, s.offset.y + mask.rows};
    s.narrow = narrowImage && std::all_of(std::begin(corners), std::end(corners),
                                          [](int v) { return v >= INT16_MIN && v <= INT16_MAX; });
    for (int j = 0; j < 4 && s.narrow; ++j) s.box[j] = static_cast<int16_t>(corners[j]);
    s.fast = s.narrow && s.words != nullptr;
    if (s.fast) {
      s.lead = s.wordRows & 7;
      s.groups = s.wordRows / 8;
      s.groupsAt = s.wordsAt + static_cast<ptrdiff_t>(s.lead * bitImage.step[0]);
      s.groupWords = s.words + s.lead;
    }
    return &s;
  };
  // Where the points of width w may lie for every shift's mask: all, when
  // the eight masks are learnt (learnt here if need be) and fast, and the
  // bounds of the points whose masks all lie inside the image (as floats:
  // the points are integers, and the bounds are compared with them).
  auto reachOf = [&](int w) -> WidthReach& {
    if (m_widthReach.size() < static_cast<size_t>(WIDTHS)) m_widthReach.resize(WIDTHS);
    WidthReach& r = m_widthReach[static_cast<size_t>(w)];
    if (r.generation == m_stampGeneration) return r;
    r = WidthReach();
    r.generation = m_stampGeneration;
    int64_t x0 = INT64_MIN, x1 = INT64_MAX, y0 = INT64_MIN, y1 = INT64_MAX;
    size_t pairRows = SIZE_MAX;
    for (int k = 0; k < SHIFTS; ++k) {
      const StampMask* e = lookUp(k, w);
      if (e == nullptr || !e->fast || e->xs == 0 || e->ys == 0) return r;
      // x - x0 < xs with wrap-around: x from x0 (as an int) for xs points.
      const int64_t ex = static_cast<int32_t>(e->x0), ey = static_cast<int32_t>(e->y0);
      x0 = std::max(x0, ex);
      x1 = std::min(x1, ex + static_cast<int64_t>(e->xs) - 1);
      y0 = std::max(y0, ey);
      y1 = std::min(y1, ey + static_cast<int64_t>(e->ys) - 1);
      pairRows = std::min(pairRows, e->wordRows);
    }
    // Within +-2^22 every bound is a float of its own.
    const int64_t lim = int64_t{1} << 22;
    if (x0 > x1 || y0 > y1 || x0 < -lim || x1 > lim || y0 < -lim || y1 > lim) return r;
    r.all = true;
    if (pairRows >= kPairRowsLeast) r.pairs.assign(kPairPlaces, PairWords());
    r.x0 = static_cast<float>(x0);
    r.x1 = static_cast<float>(x1);
    r.y0 = static_cast<float>(y0);
    r.y1 = static_cast<float>(y1);
    return r;
  };
  // The points: the lists, or the walk whose widths are runs.
  const bool runs = m_lineRuns;
  const cv::Point2f* points = runs ? m_segmentPoints.data() : m_linePoints.data();
  const size_t stride = bitImage.step[0];
  // The box of the writes, added to the ink sink once; that of the narrow
  // masks in 16-bit lanes (start in the first two of boxLow, end in the
  // next two of boxHigh).
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
#if defined(__SSE2__)
  __m128i boxLow = _mm_set1_epi16(INT16_MAX), boxHigh = _mm_set1_epi16(INT16_MIN);
#endif
  uint8_t* const image = bitImage.data;
  const StampMask* const stamps = m_stamps.data();
  const unsigned generation = m_stampGeneration;
  // The points of a walk are integers within the int range.
  const bool walk = runs || m_linePointsWalk;
  // Stamps the points from i on before end, every step-th, of the widths
  // widthAt gives.
  auto stampRange = [&](size_t i, size_t end, auto widthAt) {
  for (; i < end; i += step) {
    int x, y;
#if defined(__SSE2__)
    if (walk) {
      const __m128i t = _mm_cvttps_epi32(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(points + i))));
      x = _mm_cvtsi128_si32(t);
      y = _mm_cvtsi128_si32(_mm_srli_si128(t, 4));
    } else
#endif
    if (!integerPoint(points[i], x, y)) {
      x = static_cast<int>(lroundInline(points[i].x));
      y = static_cast<int>(lroundInline(points[i].y));
    }
    // The entry of (shift, width), learnt by lookUp at its first use in a
    // generation; a mask is learnt only once built, so one that stampPoint
    // builds is learnt at its next use.
    const int k = x & 7;
    const float width = widthAt(i);
    const int w = static_cast<int>(width);
    const StampMask* s = nullptr;
    if (static_cast<unsigned>(w) <= 872) {
      const StampMask& e = stamps[static_cast<size_t>(w) * SHIFTS + k];
      s = e.generation == generation ? (e.usable ? &e : nullptr) : lookUp(k, w);
    }
    if (s == nullptr || static_cast<uint32_t>(x) - s->x0 >= s->xs || static_cast<uint32_t>(y) - s->y0 >= s->ys) {
      stampDisc(bitImage, points[i], width);  // with its log line when off the image
      continue;
    }
    const int bx = x >> 3;
    uint8_t* const point = image + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(stride) + bx;
#if defined(__SSE2__)
    // The corners (bx, y) + box as 16-bit lanes: the first two widen the
    // box's start, the next two its end.
    auto widenNarrowBox = [&]() {
      const __m128i corner = _mm_add_epi16(_mm_shuffle_epi32(_mm_cvtsi32_si128((y << 16) | bx), 0),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(s->box)));
      boxLow = _mm_min_epi16(boxLow, corner);
      boxHigh = _mm_max_epi16(boxHigh, corner);
    };
    if (s->fast) {
      widenNarrowBox();
      orMaskWords(*s, point, stride);
      continue;
    }
    if (s->narrow) {
      widenNarrowBox();
    } else
#endif
    {
      const int ax = s->offset.x + bx, ay = s->offset.y + y;
      x0 = std::min(x0, ax);
      y0 = std::min(y0, ay);
      x1 = std::max(x1, ax + s->cols);
      y1 = std::max(y1, ay + s->rows);
    }
    if (s->words == nullptr) {
      const cv::Mat& mask = *s->mask;
      orPackedRows(point + s->maskAt, stride, mask.data, mask.step[0], mask.rows, 16 * (mask.cols / 16));
      continue;
    }
    uint8_t* d = point + s->wordsAt;
    for (size_t r = 0; r < s->wordRows; ++r, d += stride) orWord(d, s->words[r]);
  }
  };
  if (runs) {
    // A run's points all take its width; the stamped points are those at
    // multiples of step along the whole walk.
    size_t at = 0;
    // Multiples of step: a mask for the usual step of 2, not a division.
    auto down = [step](size_t v) { return step == 2 ? v & ~size_t{1} : v / step * step; };
    for (const WidthRun& r : m_widthRuns) {
      const size_t first = down(at + step - 1);
      at += r.count;
      const float width = r.width;
      const int w = static_cast<int>(width);
#if defined(__SSE2__)
      // A run that lies where every shift's mask of its width is fast and
      // inside the image needs no check a point: its points lie within the
      // box of its first and last stamped points.
      if (first < at && static_cast<unsigned>(w) <= 872) {
        WidthReach& reach = reachOf(w);
        const size_t last = first + down(at - 1 - first);
        const cv::Point2f a = points[first], b = points[last];
        if (reach.all && std::min(a.x, b.x) >= reach.x0 && std::max(a.x, b.x) <= reach.x1 &&
            std::min(a.y, b.y) >= reach.y0 && std::max(a.y, b.y) <= reach.y1) {
          __m128i box[2] = {boxLow, boxHigh};
          if (reach.pairs.empty()) {
            stampKnownDiscs<false>(points, first, at, step, stamps + static_cast<size_t>(w) * SHIFTS, generation,
                                   image, stride, box);
          } else {
            stampRunInPairs(points, first, at, step, stamps + static_cast<size_t>(w) * SHIFTS, reach, image, stride,
                            box);
          }
          boxLow = box[0];
          boxHigh = box[1];
          continue;
        }
      }
#endif
      for (size_t i = first; i < at; i += step) {
#if defined(__SSE2__)
        if (static_cast<unsigned>(w) <= 872) {
          __m128i box[2] = {boxLow, boxHigh};
          i = stampKnownDiscs<true>(points, i, at, step, stamps + static_cast<size_t>(w) * SHIFTS, generation, image,
                                    stride, box);
          boxLow = box[0];
          boxHigh = box[1];
          if (i >= at) break;
        }
#endif
        // A point the loop above does not take, alone.
        stampRange(i, i + 1, [width](size_t) { return width; });
      }
    }
  } else {
    const float* widths = m_lineWidths.data();
    stampRange(0, m_linePoints.size(), [widths](size_t i) { return widths[i]; });
  }
#if defined(__SSE2__)
  alignas(16) int16_t low[8], high[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(low), boxLow);
  _mm_store_si128(reinterpret_cast<__m128i*>(high), boxHigh);
  if (high[2] > INT16_MIN) {
    x0 = std::min<int>(x0, low[0]);
    y0 = std::min<int>(y0, low[1]);
    x1 = std::max<int>(x1, high[2]);
    y1 = std::max<int>(y1, high[3]);
  }
#endif
  if (m_inkSink.on && x0 < x1) m_inkSink.add(cv::Rect(x0, y0, x1 - x0, y1 - y0));
}

namespace {
// a | b as uniteRects gives it (an empty side gives the other), in place.
inline void uniteInto(cv::Rect& a, const cv::Rect& b) {
  if (a.width <= 0 || a.height <= 0) {
    a = b;
    return;
  }
  if (b.width <= 0 || b.height <= 0) return;
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  a.width = std::max(a.x + a.width, b.x + b.width) - x;
  a.height = std::max(a.y + a.height, b.y + b.height) - y;
  a.x = x;
  a.y = y;
}
}  // namespace

void wPainter::setDirtyRects(const cv::Rect& runRect, int r) {
  // The run's rectangle grown by r (its start held at 0, as biggerRect
  // does), its start taken down to a multiple of the scale and its size
  // grown by the scale.
  const int scale = m_scale;
  // The starts are not negative: at the usual scale of 4 the rounding is a mask, not a division.
  auto down = [scale](int v) { return scale == 4 ? v & ~3 : v / scale * scale; };
  const int bx = down(std::max(runRect.x - r, 0)), by = down(std::max(runRect.y - r, 0));
  const int bw = runRect.width + 2 * r + scale, bh = runRect.height + 2 * r + scale;
  // A quarter of each, truncated: what the product with 0.25 truncates to.
  m_sampleDirtyDstRect = cv::Rect((bx - m_bitOrigin.x) / 4, (by - m_bitOrigin.y) / 4, bw / 4, bh / 4);
  uniteInto(m_strokeDirtyBitRect, cv::Rect(bx, by, bw, bh));
  const cv::Rect& in = m_bitInnerRect;
  const int left = std::max(bx >> 3, in.x);
  const int top = std::max(by, in.y);
  const int right = std::min(in.x + in.width, (bx >> 3) + (bw + 15) / 8 + 15);
  const int bottom = std::min(in.y + in.height, by + bh);
  m_dirtyRect =
      right - left < 1 || bottom - top < 1 ? cv::Rect(0, 0, 0, 0) : cv::Rect(left, top, right - left, bottom - top);
  uniteInto(m_strokeDirtyRect, m_dirtyRect);
}

void wPainter::drawMarkLineEnd(cv::Mat bitImage, cv::Point, int width, bool isLast) {
  if (m_penType != 11) return;
  const int w = width + m_circleExtra;
  // The caps are rectangles along the stroke's ends, not bounded by the
  // stamps: a stroke with caps may have inked the whole image.
  if (m_inkSink.on) m_inkSink.add(cv::Rect(0, 0, bitImage.cols, bitImage.rows));
  const int e = 8 * m_scale;
  const cv::Point s(static_cast<int>(m_curSample.position.x), static_cast<int>(m_curSample.position.y));
  PointStateInfo& st = m_pointStateInfo;
  if (st.difStartPointX == -1 && st.difStartPointY == -1 && !m_samplePoints.empty()) {
    const cv::Point2f f = m_samplePoints.front();
    const cv::Point d(static_cast<int>(f.x - s.x), static_cast<int>(f.y - s.y));
    if (std::abs(d.x) > e || std::abs(d.y) > e) {
      st.difStartPointX = d.x;
      st.difStartPointY = d.y;
      const cv::Point p1(static_cast<int>(std::rint(f.x)), static_cast<int>(std::rint(f.y)));
      const cv::Point p2(static_cast<int>(std::rint(f.x + d.x)), static_cast<int>(std::rint(f.y + d.y)));
      LOG_INFO_KEPT << " drawTangentRectangle point1 " << p1 << " point2 " << p2 << ", color " << m_penColor << "(x2,y2)"
                << d;
      drawTangentRectangle4x4bit(bitImage, p1, p2, w, m_penColor, false);
    }
  }
  if (!isLast) return;
  if (m_samplePoints.empty()) {
    LOG_FIRST_N(ERROR, 3) << m_samplePoints.size();
    return;
  }
  if (st.difStartPointX == -1 && st.difStartPointY == -1) {
    const cv::Point2f f = m_samplePoints.front();
    st.difStartPointX = static_cast<int>(f.x - s.x);
    st.difStartPointY = static_cast<int>(f.y - s.y);
    const cv::Point from(static_cast<int>(m_lastSample.position.x), static_cast<int>(m_lastSample.position.y));
    drawTangentRectangle4x4bit(bitImage, from, from + cv::Point(st.difStartPointX, st.difStartPointY), w, m_penColor,
                               false);
  }
  const cv::Point2f lf = m_samplePoints.back();
  const cv::Point l(static_cast<int>(std::rint(lf.x)), static_cast<int>(std::rint(lf.y)));
  bool found = false;
  for (int i = static_cast<int>(m_samplePoints.size()) - 2; i >= 0; --i) {
    const cv::Point2f p = m_samplePoints[i];
    if (cv::norm(cv::Point2f(static_cast<float>(l.x), static_cast<float>(l.y)) - p) > e) {
      st.difEndPointX = static_cast<int>(l.x - p.x);
      st.difEndPointY = static_cast<int>(l.y - p.y);
      LOG_INFO_KEPT << "m_pointStateInfo.difEndPointX" << st.difEndPointX << "_" << st.difEndPointY;
      found = true;
      break;
    }
  }
  if (!found) {
    st.difEndPointX = static_cast<int>(l.x - m_samplePoints.front().x);
    st.difEndPointY = static_cast<int>(l.y - m_samplePoints.front().y);
  }
  drawTangentRectangle4x4bit(bitImage, s, s + cv::Point(st.difEndPointX, st.difEndPointY), w, m_penColor, false);
}

void wPainter::updateBitImageByDisableArea(cv::Mat& bitImage) {
  // A rectangle within the inner one (as setDirtyRects leaves it) is its
  // own intersection with it.
  const cv::Rect& d = m_dirtyRect;
  const cv::Rect& in = m_bitInnerRect;
  const bool inside = d.width > 0 && d.height > 0 && d.x >= in.x && d.y >= in.y &&
                      static_cast<int64_t>(d.x) + d.width <= static_cast<int64_t>(in.x) + in.width &&
                      static_cast<int64_t>(d.y) + d.height <= static_cast<int64_t>(in.y) + in.height;
  if (!inside) m_dirtyRect &= m_bitInnerRect;
  if (m_dirtyRect.area() <= 0) {
    LOG_FIRST_N(INFO, 5) << "bad rect " << rectLogText(m_dirtyRect);
    return;
  }
  if (m_newWriteDisableList.empty()) return;
  if (m_newWriteDisableList.size() == 1) {
    const FlagRect& r = m_newWriteDisableList[0];
    if (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0 && r.flag == 0 && r.coorOrigin == 0) return;
  }
  if (maskRecordingMat.size() != bitImage.size()) return;
  cv::Mat part = bitImage(m_dirtyRect);
  cv::bitwise_and(part, maskRecordingMat(m_dirtyRect), part);
}

void wPainter::getRenderBitImageDisableMask() {
  if (!m_newWriteDisableList.empty() && wd::checkWriteDisableListSame(m_newWriteDisableList, m_writeDisableList) == 0) {
    wd::updateMask(maskRecordingMat, m_newWriteDisableList, 0, 0, m_sizeFactor);
    m_writeDisableList = m_newWriteDisableList;
  }
}

cv::Rect wPainter::dirtyRectToDstRect(cv::Rect rect) const {
  rect &= m_bitInnerRect;
  if (rect.area() <= 0 || m_scale <= 0) return cv::Rect(0, 0, 0, 0);
  const cv::Rect d((rect.x - m_marginBytes) * 8 / m_scale, (rect.y - m_marginRows) / m_scale, rect.width * 8 / m_scale,
                   (rect.height + m_scale - 1) / m_scale);
  return d & m_image2drawRect;
}

void wPainter::dirtyRectMap2dst(const char* name, cv::Mat& dst, cv::Rect rect, bool lightHalftone, bool flag,
                                cv::Rect* inked) {
  if (rect.area() <= 0) return;
  rect &= m_bitInnerRect;
  if (rect.area() <= 0) rect = cv::Rect(0, 0, 0, 0);
  const cv::Rect d = dirtyRectToDstRect(rect);
  if (d.area() <= 0) return;
  if (dst.size() == m_image2draw.size() && dst.data != m_image2draw.data) {
    const int grey = changeCastFakeColor2realColor(lightHalftone, m_penColor);
    resize2AndClear4X4bitImage1_4(name, imageForGetSingleTrailC, rect, m_image2draw, dst, d, m_penColor, grey,
                                  m_penType, true, flag, inked);
  } else {
    resizeAndClear4X4bitImage1_4(name, imageForGetSingleTrailC, rect, m_image2draw, d, m_penColor, m_penType, true,
                                 flag, inked);
  }
}

int wPainter::changeCastFakeColor2realColor(bool light, int colour) {
  if (colour == HALFTONE_CHECKERBOARD) return light ? 111 : 128;
  if (colour == HALFTONE_SPARSE_DOTS) return light ? 176 : 192;
  return colour;
}

int wPainter::getColorBlendMode(int penType, int colour) {
  if (colour < 0 || m_liveMode) return 0;
  return (penType == 5 || penType == 11) && colour >= 1 && colour <= 253 ? 3 : 1;
}

void wPainter::drawGridLine(cv::Mat& a, cv::Mat& b, cv::Mat& mask, cv::Point corner, int size) {
  if (a.empty() || a.size() != b.size()) {
    LOG_FIRST_N(ERROR, 5) << sizeText(a) << sizeText(b);
    return;
  }
  if (size < 1) return;
  for (int i = 0; i < size; ++i) {
    const int y = corner.y + i;
    if (y < 0 || y >= a.rows) continue;
    const int my = m_bitOrigin.y + i * m_scale;
    for (int j = 0; j < size; ++j) {
      const int x = corner.x + j;
      if (x < 0 || x >= a.cols) continue;
      const int mx = (m_bitOrigin.x + j * m_scale) / 8;
      if (my < 0 || my >= mask.rows || mx < 0 || mx >= mask.cols || mask.at<uint8_t>(my, mx) != 255) continue;
      const int u = i % 11, v = j % 11;
      const uint8_t value = v == u || v == u + 1 || u + v == 11 || u + v == 12 ? 0 : 255;
      a.at<uint8_t>(y, x) = value;
      b.at<uint8_t>(y, x) = value;
    }
  }
}

void wPainter::realTimeAnti(cv::Mat& ink, cv::Mat& dst, cv::Rect rect) {
  rect &= cv::Rect(0, 0, ink.cols, ink.rows);
  if (rect.area() <= 0 || ink.type() != CV_8UC1 || dst.type() != CV_8UC1) return;
  cv::Mat padded;
  cv::copyMakeBorder(ink(rect), padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(255));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(padded, contours, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
  const cv::Rect inside(1, 1, padded.cols - 2, padded.rows - 2);
  // Writes land in the destination only; positions outside it are dropped.
  auto write = [&](cv::Point p) {
    const cv::Point at = cv::Point(rect.x, rect.y) + p - cv::Point(1, 1);
    if (at.x < 0 || at.y < 0 || at.x >= dst.cols || at.y >= dst.rows) return;
    dst.at<uint8_t>(at) = static_cast<uint8_t>(m_antiValue);
    m_antiPoints.push_back(at);
  };
  for (size_t ci = 0; ci < contours.size(); ++ci) {
    const auto& c = contours[ci];
    if (ci == 0 && c.size() == static_cast<size_t>(2 * (padded.rows + padded.cols) + 4)) continue;
    if (c.size() <= 3) continue;
    const size_t n = c.size();
    for (size_t j = 0; j < n; ++j) {
      const cv::Point st = c[(j + 1) % n] - c[j];
      if (std::abs(st.x) + std::abs(st.y) != 1) continue;
      size_t k = j + 1;
      while (k < j + n && c[(k + 1) % n] - c[k % n] == st) ++k;
      if (k == j + 1) continue;
      const cv::Point p = c[j], q = c[k % n];
      if (inside.contains(p - st) && padded.at<uint8_t>(p - st) == 0) write(p + st);
      if (inside.contains(q + st) && padded.at<uint8_t>(q + st) == 0) write(q - st);
    }
  }
}

// ---- Mapping of the bit image ---------------------------------------------------

namespace {

struct MappingViews {
  cv::Mat src, d1, d2, pattern;
};

// Clips the rectangles and makes the views of a painter mapping; false (and
// the log lines) when the geometry is wrong. dst2 null: one destination.
bool mappingViews(const char* name, cv::Mat& render, cv::Rect& srcRect, cv::Mat& dst1, cv::Mat* dst2,
                  const cv::Rect& dstRect, const cv::Mat& pattern, MappingViews& v) {
  const cv::Rect d = dstRect & cv::Rect(0, 0, dst1.cols, dst1.rows);
  if (d.area() <= 0) {
    LOG(ERROR) << name << "imageDst.cols" << dst1.cols << "imageDst.cols  " << dst1.cols << "imageDst.rows" << dst1.rows
               << "rectDstTmp " << rectLogText(dstRect);
    return false;
  }
  v.d1 = dst1(d);
  if (dst2 != nullptr && (d & cv::Rect(0, 0, dst2->cols, dst2->rows)) == d) v.d2 = (*dst2)(d);
  srcRect &= cv::Rect(0, 0, render.cols, render.rows);
  v.src = srcRect.area() > 0 ? render(srcRect) : cv::Mat();
  if (!packedmap::geometryOk(v.src, v.d1) || (dst2 != nullptr && v.d2.size() != v.d1.size())) {
    packedmap::logGeometry(name, v.src, v.d1, srcRect, dst2 != nullptr ? "imageCastRoi " + sizeText(v.d2) : "");
    return false;
  }
  if ((d & cv::Rect(0, 0, pattern.cols, pattern.rows)) != d) {
    LOG_FIRST_N(ERROR, 1) << name << (dst2 != nullptr ? " empty" : " emptys");
    return false;
  }
  v.pattern = pattern(d);
  return true;
}

void clearAfterMapping(const char* name, cv::Mat& render, const cv::Rect& srcRect, const char* debugText,
                       bool withRect, cv::Rect* inked) {
  clearWithBand(render, srcRect, inked);
  if (DEBUG_PAINTER_ANTI_MODE) {
    const int left = cv::countNonZero(render);
    if (left >= 1) {
      if (withRect) {
        LOG(ERROR) << name << debugText << left << "roiSrc " << rectLogText(srcRect);
      } else {
        LOG(ERROR) << name << debugText << left;
      }
    }
  }
}

// The rules of a painter mapping. value: the colour (one destination) or the
// gray level (two). With two destinations the second gets the flat gray.
void painterRules(packedmap::Job& job, bool colorOn, int mode, int colour, int value, int t, int penType) {
  using namespace packedmap;
  Target& a = job.targets[0];
  Target& b = job.targets[1];
  const bool two = job.targetCount == 2;
  const bool marker = penType == 5 || penType == 11;
  if (!colorOn) {
    a.block = a.tail = makeRule(OP_GRAY);
    return;
  }
  switch (mode) {
    case 0:
      if (colour >= 0) {
        a.block = b.block = makeRule(OP_SET, t, value);
        a.tail = b.tail = makeRule(OP_SET, t + 1, value);
      } else {
        a.block = makeRule(marker ? OP_MIN_PATTERN : OP_SET_PATTERN, t);
        a.tail = makeRule(marker ? OP_MIN_PATTERN : OP_SET_PATTERN, t + 1);
        b.block = makeRule(marker ? OP_MIN : OP_SET, t, value);
        b.tail = makeRule(marker ? OP_MIN : OP_SET, t + 1, value);
      }
      break;
    case 3:
      // Two destinations: the page image is left as it is.
      a.block = makeRule(OP_MARKER, 0, value);
      a.tail = makeRule(OP_MIN, t + 1, value);
      break;
    default:
      a.block = a.tail = b.block = makeRule(OP_BLEND, 0, value);
      if (!two) b.block = Rule();
      break;
  }
}

}  // namespace

void wPainter::resizeAndClear4X4bitImage1_4(const char* name, cv::Mat& render, cv::Rect& srcRect, cv::Mat& dst,
                                            cv::Rect dstRect, int colour, int penType, bool colorOn, bool clearOn,
                                            cv::Rect* inked) {
  MappingViews v;
  const cv::Mat& pattern = colour == HALFTONE_CHECKERBOARD ? m_halftoneMask101 : m_halftoneMask102;
  if (!mappingViews(name, render, srcRect, dst, nullptr, dstRect, pattern, v)) return;
  packedmap::Job job;
  job.src = &v.src;
  job.pattern = &v.pattern;
  job.targetCount = 1;
  job.targets[0].dst = &v.d1;
  // Outside the box the image holds no bit: the walk reads only inside it.
  if (inked != nullptr) job.ink = *inked - srcRect.tl();
  const bool clearedByWalk = clearOn && packedmap::walkClears(job, v.src, srcRect, inked);
  painterRules(job, colorOn, getColorBlendMode(penType, colour), colour, colour, m_coverThreshold, penType);
  packedmap::mapBlocks(job);
  if (clearedByWalk) *inked = cv::Rect();
  if (clearOn)
    clearAfterMapping(name, render, srcRect, "save image, cv::countNonZero(imageForGetRenderArray) ", true, inked);
}

void wPainter::resize2AndClear4X4bitImage1_4(const char* name, cv::Mat& render, cv::Rect& srcRect, cv::Mat& dst1,
                                             cv::Mat& dst2, cv::Rect dstRect, int colour, int gray, int penType,
                                             bool colorOn, bool clearOn, cv::Rect* inked) {
  MappingViews v;
  const cv::Mat& pattern = colour == HALFTONE_CHECKERBOARD ? m_halftoneMask101 : m_halftoneMask102;
  if (!mappingViews(name, render, srcRect, dst1, &dst2, dstRect, pattern, v)) return;
  packedmap::Job job;
  job.src = &v.src;
  job.pattern = &v.pattern;
  job.targetCount = 2;
  job.targets[0].dst = &v.d1;
  job.targets[1].dst = &v.d2;
  painterRules(job, colorOn, getColorBlendMode(penType, colour), colour, gray, m_coverThreshold, penType);
  packedmap::mapBlocks(job);
  if (clearOn) clearAfterMapping(name, render, srcRect, " cv::countNonZero(imageForGetRenderArray) ", false, inked);
}

// ---- Free helpers ---------------------------------------------------------------

void setImageRectColor(cv::Mat& image, const cv::Rect& rect, cv::Scalar colour) {
  const cv::Rect whole(0, 0, image.cols, image.rows);
  if ((rect & whole).area() > 0) {
    const cv::Rect r = biggerRect(rect, 128) & whole;
    image(r).setTo(colour);
    LOG_INFO_KEPT << "clear "
              << "[" << r.width << " x " << r.height << "]"
              << " from (" << r.x << ", " << r.y << ")";
    if (DEBUG_PAINTER_ANTI_MODE) {
      const int left = cv::countNonZero(image);
      if (left > 0) LOG(INFO) << " cv::countNonZero(imageForGetRenderArray) " << left;
    }
    return;
  }
  LOG_FIRST_N(ERROR, 1) << sizeText(image) << "--bad size clear all-"
                        << "[" << rect.width << " x " << rect.height << "]";
  if (!image.empty()) image.setTo(colour);
}

void updateImageBySizeIfChanged(const char* name, cv::Mat& image, int rows, int cols, cv::Scalar value) {
  if (image.rows == rows && image.cols == cols) return;
  LOG(INFO) << "update image size " << name << " old size is " << sizeText(image) << " new size"
            << "[" << cols << " x " << rows << "]";
  image = cv::Mat(std::max(rows, 0), std::max(cols, 0), CV_8UC1, value);
}

void bitwiseOr(cv::Mat target, cv::Mat& source) { ::bitwiseOr(target, source); }

std::vector<FlagRect> mapRectToNbit(const std::vector<FlagRect>& areas, int n) {
  std::vector<FlagRect> out;
  out.reserve(areas.size());
  for (const FlagRect& a : areas) {
    out.push_back(FlagRect{n * a.x / 8, n * a.y, n * a.width / 8, n * a.height, a.flag >= 1 ? -1 : 1, a.coorOrigin});
  }
  return out;
}

cv::Rect& rectStartToNFactor(cv::Rect& rect, int n) {
  if (n <= 0) return rect;
  rect.x = rect.x / n * n;
  rect.y = rect.y / n * n;
  rect.width += n;
  rect.height += n;
  return rect;
}

cv::Rect rectMulN(cv::Rect& rect, float f) {
  return cv::Rect(static_cast<int>(rect.x * f), static_cast<int>(rect.y * f), static_cast<int>(rect.width * f),
                  static_cast<int>(rect.height * f));
}

cv::Rect bitRect2PixRect(const cv::Rect& rect) {
  return cv::Rect(rect.x >> 3, rect.y, (rect.width + 15) / 8, rect.height);
}

int checkListSame(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b) { return ::checkListSame(a, b); }

int checkWriteDisableListSame(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b) {
  return ::checkListSame(a, b);
}

void updateMask(cv::Mat& mask, const std::vector<FlagRect>& list, int difX, int difY, int scale) {
  writedisable::paintMask(mask, list, difX, difY, scale, ". safe rect is");
}

void set4x4BitValue(cv::Mat& image, int x, int y, int colour) { ::set4x4BitValue(image, x, y, colour); }

int Numberof1(int value) { return ::Numberof1(value); }

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64Encode(const std::vector<unsigned char>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned v =
        bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) | (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
  }
  return out;
}

std::vector<unsigned char> base64Decode(const std::string& text) {
  std::vector<unsigned char> out;
  unsigned v = 0;
  int bits = 0;
  for (char ch : text) {
    const char* at = std::strchr(kBase64, ch);
    if (ch == '\0' || at == nullptr) break;
    v = (v << 6) | static_cast<unsigned>(at - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((v >> bits) & 0xFF));
    }
  }
  return out;
}

cv::Mat compare2images(cv::Mat& a, cv::Mat& b, int k) {
  if (a.size() != b.size() || a.type() != CV_8UC1 || b.type() != CV_8UC1) return cv::Mat();
  cv::Mat ab, ba, colour;
  cv::subtract(a, b, ab);
  cv::subtract(b, a, ba);
  cv::cvtColor(a, colour, cv::COLOR_GRAY2BGR);
  std::vector<cv::Mat> ch;
  cv::split(colour, ch);
  cv::add(ch[2], ab * k, ch[2]);
  cv::add(ch[1], ba * k, ch[1]);
  cv::merge(ch, colour);
  return colour;
}

namespace {
// to = from, in two 16-byte moves and one of 8: as a plain assignment the
// compiler copies a sample in drawSample with a string move, whose start-up
// costs more than the copy itself.
inline void copySample(PainterSample& to, const PainterSample& from) {
#if defined(__SSE2__)
  static_assert(sizeof(PainterSample) == 40 && std::is_trivially_copyable<PainterSample>::value,
                "a sample is copied as 40 bytes");
  const char* f = reinterpret_cast<const char*>(&from);
  char* t = reinterpret_cast<char*>(&to);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 16));
  const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + 32));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), b);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(t + 32), c);
#else
  to = from;
#endif
}
}  // namespace

// One sample through the live path; drawPoint of each painter build calls it.
void wPainter::drawSample(cv::Mat& dst, const cv::Point2f& point, int pressure, int tiltX, int tiltY, bool mapToDst,
                         bool isLast, bool lightHalftone, long time, bool isRepeat) {
  if (noPixels(dst)) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: no destination image";
    return;
  }
  if (noPixels(m_image2draw) || dst.size() != m_image2draw.size() || dst.type() != CV_8UC1 ||
      imageForGetSingleTrailC.rows != m_bitImageRows || imageForGetSingleTrailC.cols != m_bitImageCols) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: destination [" << dst.cols << " x " << dst.rows
                           << "] does not match the bound image [" << m_image2draw.cols << " x " << m_image2draw.rows
                           << "]";
    return;
  }
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: sample is not a number";
    return;
  }
  const double bx = static_cast<double>(point.x) + m_bitOrigin.x;
  const double by = static_cast<double>(point.y) + m_bitOrigin.y;
  if (bx < 0 || by < 0 || bx >= 8.0 * m_bitImageCols || by >= m_bitImageRows) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: sample (" << point.x << ", " << point.y << ") is off the image";
    return;
  }
  const bool repeat = isRepeat && m_penType != 3 && m_penType != 4 && m_sampleCount > 0;
  if (!repeat && m_sampleCount > 0 && time < m_curSample.timestamp) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: time stamp " << time << " before " << m_curSample.timestamp;
    return;
  }

  const int p = normalizePressure(m_walcomEmrType, pressure, m_penType);
  bool isFirst = false;
  if (repeat) {
    m_curSample.pressure = p;
    realTimeDrawRestoreSamePointDraw2ParaToOriginal();
  } else {
    m_mapToDst = mapToDst;
    m_tmpLineWidth = m_thickness;
    cv::Point2f used;
    if (!adjustSamplePoint(isLast, point, used)) return;
    isFirst = m_sampleCount == 0;
    ++m_sampleCount;
    if (isFirst) {
      if (!m_newWriteDisableList.empty() &&
          wd::checkWriteDisableListSame(m_newWriteDisableList, m_writeDisableList) == 0) {
        wd::updateMask(maskRecordingMat, m_newWriteDisableList, 0, 0, m_sizeFactor);
        m_writeDisableList = m_newWriteDisableList;
      }
      if (DEBUG_PAINTER_ANTI_MODE) LOG(WARNING) << "DEBUG_PAINTER_ANTI_MODE";
    }
    m_curSample.pressure = p;
    m_curSample.tiltX = tiltX;
    m_curSample.tiltY = tiltY;
    m_curSample.timestamp = time;
    const cv::Point2f shifted =
        used + cv::Point2f(static_cast<float>(m_bitOrigin.x), static_cast<float>(m_bitOrigin.y));
    cv::Point2f control = m_samplePoints.size() >= 2 ? m_samplePoints.back() : shifted;
    m_samplePoints.push_back(shifted);
    if (m_nearStart && m_samplePoints.size() >= 2 && cv::norm(m_samplePoints.back() - m_samplePoints.front()) > 80) {
      m_nearStart = false;
    }
    m_curSample.position = m_smooth ? (shifted + control) * 0.5f : shifted;
    if (isFirst) {
      m_curSample.dirX = m_curSample.dirY = 0;
      copySample(m_lastSample, m_curSample);
      m_pointStateInfo.preStateX = static_cast<int>(m_curSample.position.x);
      m_pointStateInfo.preStateY = static_cast<int>(m_curSample.position.y);
    }
    getPointsOf2Points(control, m_segmentPoints);
    if (m_penType == 3 || m_penType == 4) {
      drawLineOnDstImageDirect(dst, m_segmentPoints);
      copySample(m_lastSample, m_curSample);
      return;
    }
  }
  segmentWidthsStarting();
  getLinePointsAndWidth2draw(dst, m_segmentPoints, isFirst);
  if ((m_penType == 5 || m_penType == 11) && m_curBrush.ratio == 1.0f) {
    drawMarkLineEnd(imageForGetSingleTrailC, cv::Point(), m_lineWidthBit, isLast);
  }
  copySample(m_lastSample, m_curSample);
  dotsAdd2bitImage(imageForGetSingleTrailC);
  updateBitImageByDisableArea(imageForGetSingleTrailC);
  if (m_mapToDst) dirtyRectMap2dst("drawPoint", dst, m_dirtyRect, lightHalftone, false);
}

// Marks the stamp points in the debug image, when that is on.
void wPainter::drawDebugDots() {
  if (m_debugDots && !m_debugImage2drawDots.empty()) {
    for (size_t i = 0; i < m_linePoints.size(); ++i) {
      const cv::Point q(static_cast<int>(std::lround(m_linePoints[i].x - m_bitOrigin.x)),
                        static_cast<int>(std::lround(m_linePoints[i].y - m_bitOrigin.y)));
      LOG(INFO) << "[" << q.x << ", " << q.y << "]";
      if (q.x >= 0 && q.y >= 0 && q.x < m_debugImage2drawDots.cols && q.y < m_debugImage2drawDots.rows) {
        m_debugImage2drawDots.at<uint8_t>(q) =
            i == 0 || i + 1 == m_linePoints.size() ? 255 : static_cast<uint8_t>(100 + m_debugDotCount % 100);
      }
      ++m_debugDotCount;
    }
  }
}

// The margin of a run's dirty rectangle: the largest stamp width, or the
// pen's width when there is none. The pen's width comes from a stored
// thickness, so it is computed in double and held to 0..872 (the widest
// stamp).
int wPainter::stampDirtyMargin() const {
  if (m_lineWidths.empty()) {
    const double width = static_cast<double>(m_scale) * m_thickness * 2 / 100.0;
    return static_cast<int>(std::lround(std::clamp(width, 0.0, 872.0)));
  }
  // The first largest width, as std::max_element finds it: a width
  // replaces the largest only when it is greater.
  const float* w = m_lineWidths.data();
  const size_t n = m_lineWidths.size();
  float most = w[0];
  size_t i = 1;
#if defined(__SSE2__)
  // Eight widths a step, then four; a width that is not a number leaves a
  // lane as it is.
  __m128 m = _mm_set1_ps(most);
  for (; i + 8 <= n; i += 8) m = _mm_max_ps(_mm_loadu_ps(w + i + 4), _mm_max_ps(_mm_loadu_ps(w + i), m));
  for (; i + 4 <= n; i += 4) m = _mm_max_ps(_mm_loadu_ps(w + i), m);
  m = _mm_max_ps(_mm_movehl_ps(m, m), m);
  m = _mm_max_ps(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1)), m);
  most = _mm_cvtss_f32(m);
#endif
  for (; i < n; ++i) most = w[i] > most ? w[i] : most;
  return static_cast<int>(most);
}

cv::Rect wPainter::linePointsRect() const {
  const size_t n = m_linePoints.size();
  if (n == 0) return cv::Rect(0, 0, 0, 0);
  // The extremes as getPointsRect takes them: a coordinate replaces an
  // extreme only when it lies beyond it, so points that are not numbers
  // are passed over.
  const float* p = &m_linePoints[0].x;
  float minX = std::numeric_limits<float>::max(), minY = minX;
  float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
  size_t i = 0;
#if defined(__SSE2__)
  __m128 lo = _mm_setr_ps(minX, minY, minX, minY), hi = _mm_setr_ps(maxX, maxY, maxX, maxY);
  // Four points a step, then two; the extremes hold no NaN, so the order
  // their lanes are joined in does not matter (but for the sign of a zero,
  // which no side keeps).
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_loadu_ps(p + 2 * i), b = _mm_loadu_ps(p + 2 * i + 4);
    lo = _mm_min_ps(b, _mm_min_ps(a, lo));
    hi = _mm_max_ps(b, _mm_max_ps(a, hi));
  }
  for (; i + 2 <= n; i += 2) {
    const __m128 v = _mm_loadu_ps(p + 2 * i);
    lo = _mm_min_ps(v, lo);
    hi = _mm_max_ps(v, hi);
  }
  // Lanes 0, 1 take the extremes of lanes 2, 3.
  lo = _mm_min_ps(_mm_movehl_ps(lo, lo), lo);
  hi = _mm_max_ps(_mm_movehl_ps(hi, hi), hi);
  minX = _mm_cvtss_f32(lo);
  minY = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 1, 1, 1)));
  maxX = _mm_cvtss_f32(hi);
  maxY = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 1, 1, 1)));
#endif
  for (; i < n; ++i) {
    minX = std::min(minX, p[2 * i]);
    minY = std::min(minY, p[2 * i + 1]);
    maxX = std::max(maxX, p[2 * i]);
    maxY = std::max(maxY, p[2 * i + 1]);
  }
  return rectOfExtremes(minX, minY, maxX, maxY);
}

cv::Rect wPainter::walkRect(const cv::Point2f& a, const cv::Point2f& b) {
  // A walk moves one way along each axis: its ends hold its extremes. Its
  // points are integers within 2^24, so the sides are too and are taken in
  // integers.
  const int ax = static_cast<int>(a.x), ay = static_cast<int>(a.y);
  const int bx = static_cast<int>(b.x), by = static_cast<int>(b.y);
  const int x0 = std::min(ax, bx), y0 = std::min(ay, by);
  return cv::Rect(x0, y0, std::max(ax, bx) - x0 + 1, std::max(ay, by) - y0 + 1);
}

cv::Rect wPainter::walkPointsRect() const { return walkRect(m_linePoints.front(), m_linePoints.back()); }

int wPainter::walkDirtyMargin() const {
  return static_cast<int>(std::max(m_lineWidths.front(), m_lineWidths.back()));
}


// Pen types 4 (dashes of ellipses) and 3 (grid line), drawn straight into
// the destination; false for the other pens.
bool wPainter::drawDirectPens(cv::Mat& dst, std::vector<cv::Point2f>& run) {
  const bool second = dst.size() == m_image2draw.size() && dst.data != m_image2draw.data;
  PointStateInfo& st = m_pointStateInfo;
  if (m_penType == 4) {
    std::vector<cv::Point> centres;
    for (const cv::Point2f& p : run) {
      const cv::Point anchor(st.preStateX, st.preStateY);
      if (std::fabs(p.x - anchor.x) <= m_dashSpacing && std::fabs(p.y - anchor.y) <= m_dashSpacing) continue;
      auto writable = [&](int row, int byte) {
        return row >= 0 && byte >= 0 && row < maskRecordingMat.rows && byte < maskRecordingMat.cols &&
               maskRecordingMat.at<uint8_t>(row, byte) == 255;
      };
      if (writable(anchor.y, anchor.x / 8) && writable(static_cast<int>(p.y), static_cast<int>(std::lround(p.x / 8)))) {
        const float ax = static_cast<float>(anchor.x), ay = static_cast<float>(anchor.y);
        const float angle = angleof2points(ax, ay, p.x, p.y) + 90;
        const cv::Point c(static_cast<int>(std::lround(((p.x + ax) / 2 - m_bitOrigin.x) / m_scale)),
                          static_cast<int>(std::lround(((p.y + ay) / 2 - m_bitOrigin.y) / m_scale)));
        cv::ellipse(m_image2draw, c, cv::Size(1, 6), angle, 0, 360, cv::Scalar(255), -1, cv::LINE_8);
        if (second) cv::ellipse(dst, c, cv::Size(1, 6), angle, 0, 360, cv::Scalar(255), -1, cv::LINE_8);
        centres.push_back(c);
      }
      st.preStateX = static_cast<int>(p.x);
      st.preStateY = static_cast<int>(p.y);
      ++st.dashCount;
    }
    m_sampleDirtyDstRect = centres.empty() ? cv::Rect(0, 0, 0, 0) : getPointsRect(centres);
    return true;
  }
  if (m_penType == 3) {
    const int size = static_cast<int>(std::lround(m_thickness * 2.0 / 100.0));
    const int half = std::min(size / 2 < 2 ? 1 : size / 2, 202);
    std::vector<cv::Point> corners;
    for (const cv::Point2f& p : run) {
      const cv::Point c(static_cast<int>(std::rint((std::rint(p.x) - m_bitOrigin.x) / m_scale)) - half,
                        static_cast<int>(std::rint((std::rint(p.y) - m_bitOrigin.y) / m_scale)) - half);
      drawGridLine(m_image2draw, second ? dst : m_image2draw, maskRecordingMat, c, size);
      corners.push_back(c);
    }
    m_sampleDirtyDstRect = corners.empty() ? cv::Rect(0, 0, 0, 0) : getPointsRect(corners);
    return true;
  }
  return false;
}

// The marker cap's quadrilateral (drawTangentRectangle4x4bit of each build).
void tangentRectangle4x4bit(cv::Mat& image, cv::Point p1, cv::Point p2, int width, int colour, bool exact) {
  if (image.empty() || image.data == nullptr) {
    LOG_FIRST_N(ERROR, 3) << "image empty" << 1;
    return;
  }
  if (width < 1) {
    LOG_FIRST_N(ERROR, 3) << "r is " << width;
    width = 1;
  }
  if (p1 != p2) {
    const float x1 = static_cast<float>(p1.x), y1 = static_cast<float>(p1.y);
    const float x2 = static_cast<float>(p2.x), y2 = static_cast<float>(p2.y);
    const double a = radianof2points(x1, y1, x2, y2);
    const int h = static_cast<int>(width * 0.5);
    const cv::Point2d c(p1.x, p1.y);
    const cv::Point2d A = rotatePoint(cv::Point2d(p1.x - h, p1.y), c, a + CV_PI / 2);
    const cv::Point2d B = rotatePoint(cv::Point2d(p1.x + h, p1.y), c, a + CV_PI / 2);
    const double len = exact ? h : static_cast<int>(h + 6.4);
    const double dist = cv::norm(cv::Point2d(p2 - p1));
    const cv::Point2d o(std::rint(len / dist * (p2.x - p1.x)), std::rint(len / dist * (p2.y - p1.y)));
    auto round = [](const cv::Point2d& q) {
      return cv::Point(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
    };
    const std::vector<std::vector<cv::Point>> quad = {{round(A), round(B), round(B + o), round(A + o)}};
    cv::drawContoursByBit(image, quad, 0, cv::Scalar(255), -1, 8);
    return;
  }
  const int side = width + 4;
  const int x0 = p1.x - (width / 2 + 2), y0 = p1.y - (width / 2 + 2);
  for (int y = std::max(y0, 0); y < std::min(y0 + side, image.rows); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x0 + side, 8 * image.cols); ++x) {
      set4x4BitValue(image, x, y, colour < 0 ? 0 : colour);
    }
  }
}

}  // namespace wd
