/*
 * Moves pen strokes between the coordinate frames they are stored, drawn and edited in: origin
 * turns, scaling to the display controller or a page image, and resizing, rotating and flipping,
 * plus a few stroke builders. A stroke's points are meaningful only against its maxX and maxY,
 * while its contours are measured against m_redrawWidth and m_redrawHeight, so the functions treat
 * the two sets separately. Some edits set m_renderFlag or m_filterFlag on the strokes they touch.
 * Mapping onto a page is chosen by the origin code m_emrPointAxis and writes to an output vector,
 * leaving the stroke unchanged. Arithmetic mostly runs in double and returns to int through the
 * holding helpers below.
 */
#include "draw_line/adjusttrailcontainer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <ostream>
#include <type_traits>
#include <utility>

#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/pointer2mat.h"
#include "tools/ulog.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Digitiser coordinates of damaged files can turn or scale far past the int
// range: held to it (nearest, halves away from zero, or toward zero).
int roundInt(double v) { return int32Round(v); }
int truncInt(double v) { return int32Trunc(v); }

double toRadians(int degrees) { return degrees * kPi / 180.0; }

// The recognition rectangle (inclusive corners) from the contours.
void setRecognitionRectFromContours(TrailContainer& trail) {
  // The corners are inclusive, hence the minus one: a rectangle at x 10 with width 5 covers
  // columns 10 to 14.
  const cv::Rect r = getContourRect(trail);
  trail.rrd.upLeftPointX = r.x;
  trail.rrd.upLeftPointY = r.y;
  trail.rrd.downRightPointX = r.x + r.width - 1;
  trail.rrd.downRightPointY = r.y + r.height - 1;
}

// Turns every tilt-angle pair; the results are narrowed to int16.
void rotateAngles(std::vector<kelvoPoint>& angles, double c, double s) {
  for (auto& a : angles) {
    // Both components are copied first because the new y still needs the old x after a.x has been
    // overwritten.
    const double ax = a.x;
    const double ay = a.y;
    a.x = static_cast<int16_t>(roundInt(c * ax - s * ay));
    a.y = static_cast<int16_t>(roundInt(s * ax + c * ay));
  }
}

// A direction has no position, so it is turned about zero with no centre, unlike the points of the
// same stroke.
cv::Point2f rotateDirection(const cv::Point2f& d, double c, double s) {
  const double dx = d.x;
  const double dy = d.y;
  return cv::Point2f(static_cast<float>(c * dx - s * dy), static_cast<float>(s * dx + c * dy));
}

const char* const kZeroRangeMessage = "error ,   trailContainer.maxX==0 || trailContainer.maxY==0";

// Scales a stroke that has a nonzero range different from the target.
void scaleToEpdc(TrailContainer& t, int width, int height) {
  // Multiplying in double before dividing keeps the product from overflowing int: x 333 of maxX
  // 1000 on a width of 100 gives 33.3, stored as 33. Callers must have ruled out a zero range.
  for (auto& p : t.m_points) {
    p.x = roundInt(static_cast<double>(p.x) * width / t.maxX);
    p.y = roundInt(static_cast<double>(p.y) * height / t.maxY);
  }
  // The disabled areas are not scaled by the stroke's range but by one whole factor for both axes,
  // the smaller quotient of target size to controller size. Any fraction is dropped, so a quotient
  // of 1.9 counts as 1.
  const int k = std::min(height / EPDC_HEIGHT, width / EPDC_WIDTH);
  for (auto& a : t.disableAreaList) {
    a.x *= k;
    a.y *= k;
    a.width *= k;
    a.height *= k;
  }
  // Stored last, since the point loop divides by the old range. The new range also marks the
  // stroke as converted: the callers skip a stroke whose range already equals the target.
  t.maxX = width;
  t.maxY = height;
}

// The unrounded page-image coordinates of a raw point before the subtraction
// that the origin codes 1, 2 and 3 apply; false for an unknown code.
[[gnu::always_inline]] inline bool scaledPoint(int axis, const cv::Point& p, double w1, double h1, int maxX, int maxY,
                                               double& x, double& y) {
  // Codes 1 and 3 have their axes crossed, so the raw y runs along the page width and is divided
  // by maxY. The multiplication comes before the division, an order that the SSE2 loop repeats to
  // get identical results.
  switch (axis) {
    case 0:
    case 2:
      x = p.x * w1 / maxX;
      y = p.y * h1 / maxY;
      return true;
    case 1:
    case 3:
      x = p.y * w1 / maxY;
      y = p.x * h1 / maxX;
      return true;
    default:
      return false;
  }
}

// The rectangle in the frame `to` (any code; only 0 to 1 is converted).
AxisRect convertRectAxes(const AxisRect& rect, int to) {
  if (rect.coorOrigin == to) return rect;
  // A quarter turn: the old y becomes x, and the new y is the distance from the old right edge to
  // maxX. With x 10, width 20 and maxX 100 the new y is 70; width and height, and the two ranges,
  // trade places.
  if (to == COORDINATE_ORIGIN_RUP0 && rect.coorOrigin == COORDINATE_ORIGIN_LUP0) {
    AxisRect r;
    r.x = rect.y;
    r.y = rect.maxX - (rect.x + rect.width);
    r.width = rect.height;
    r.height = rect.width;
    r.maxX = rect.maxY;
    r.maxY = rect.maxX;
    r.coorOrigin = COORDINATE_ORIGIN_RUP0;
    return r;
  }
  // Any other pair of frames comes back unchanged with its old coorOrigin, which is how a caller
  // can tell that no conversion took place.
  ulog(ULOG_ERROR, "cvtRectAxis  the fuction is not complete, error");
  return rect;
}

}  // namespace

// ---- Small helpers -----------------------------------------------------------

int sgn(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

void correct_point_with_1_pix(int* x1, int* y1, int* x2, int* y2, bool flag) {
  // Without the flag the second point first steps at most one pixel an axis towards the first,
  // then both end up there: (10,10) and (13,10) both become (12,10). With the flag the first point
  // simply takes the second's place.
  if (!flag) {
    *x2 += sgn(*x1 - *x2);
    *y2 += sgn(*y1 - *y2);
  }
  *x1 = *x2;
  *y1 = *y2;
}

// Returns a copy and leaves the argument as it is.
TrailContainer adjustTrailContainer(TrailContainer& trail) { return trail; }

// ---- Origin changes ----------------------------------------------------------

void changeRawTrailOriginFromUpRight2UpLeft(TrailContainer& trail, bool flag) {
  // The old ranges are saved here because the points are mirrored against them and the two are
  // swapped at the end.
  const int mx = trail.maxX;
  const int my = trail.maxY;
  for (auto& p : trail.m_points) {
    // The two directions undo each other. With mx 100, the set flag takes (30,20) to (20,70) and
    // swaps the ranges; a second call with the flag clear computes 100 - 70 and restores (30,20).
    p = flag ? cv::Point(p.y, mx - p.x) : cv::Point(my - p.y, p.x);
  }
  // Contours are pixel positions, so they mirror about the last pixel, size less one, whereas raw
  // points mirror about the full range.
  const float w1 = static_cast<float>(trail.m_redrawWidth - 1);
  const float h1 = static_cast<float>(trail.m_redrawHeight - 1);
  for (auto& contour : trail.m_contoursSrc) {
    for (auto& p : contour) {
      p = flag ? cv::Point2f(p.y, w1 - p.x) : cv::Point2f(h1 - p.y, p.x);
    }
  }
  if (!trail.m_points.empty()) trail.m_renderFlag = 1;
  // Must follow the contour loop, as the rectangle is measured from the turned contours. A stroke
  // without contours keeps its stored rectangle.
  if (!trail.m_contoursSrc.empty()) setRecognitionRectFromContours(trail);
  std::swap(trail.maxX, trail.maxY);
  std::swap(trail.m_redrawWidth, trail.m_redrawHeight);
}

void changeRawTrailOriginFromUpRight2UpLeft(std::vector<TrailContainer>& trails, bool flag) {
  for (auto& t : trails) changeRawTrailOriginFromUpRight2UpLeft(t, flag);
}

void changeRawRightUpZeroTrailContainerAxisOrigin(TrailContainer& trail, int clockwiseRotateDegrees,
                                                  int screenSizeImageWidth, int screenSizeImageHeight,
                                                  int totalImageWidth, int totalImageHeight, int originX,
                                                  int originY, int debug) {
  // The screen sizes less one are divisors, so a screen size of 1 is refused
  // like a size of 0.
  const bool refused = screenSizeImageWidth == 0 || screenSizeImageHeight == 0 || totalImageWidth == 0 ||
                       totalImageHeight == 0 || screenSizeImageWidth == 1 || screenSizeImageHeight == 1;
  auto writeArguments = [&](std::ostream& os) {
    os << "clockwiseRotateDegrees" << clockwiseRotateDegrees << "screenSizeImageWidth" << screenSizeImageWidth
       << "screenSizeImageHeight" << screenSizeImageHeight << "totalImageWidth" << totalImageWidth
       << "totalImageHeight" << totalImageHeight << "originX" << originX << "originY" << originY;
  };
  // A refused call returns before anything is written, so the stroke keeps its points, ranges and
  // redraw size.
  if (refused) {
    writeArguments(LOG(ERROR));
    return;
  }
  if (debug) writeArguments(LOG(INFO));

  // The loops and the new ranges are all worked out from these old values, even after trail.maxX
  // and trail.maxY have been replaced.
  const int mx = trail.maxX;
  const int my = trail.maxY;
  const int sw = screenSizeImageWidth - 1;
  const int sh = screenSizeImageHeight - 1;
  const int tw = totalImageWidth - 1;
  const int th = totalImageHeight - 1;
  const double ox = originX;
  const double oy = originY;
  // Range products in 64 bits so that large images cannot overflow.
  auto range = [](int a, int b, int d) { return static_cast<int32_t>(static_cast<int64_t>(a) * b / d); };

  auto debugPoint = [&](int a, int b, const cv::Point& p) {
    if (debug) {
      LOG(INFO) << "x " << a << "y " << b << "new x " << p.x << "new y " << p.y << "tmpMaxX" << mx << "tmpMaxY"
                << my;
    }
  };

  switch (clockwiseRotateDegrees) {
    case 0: {
      // The raw x axis runs along the image height here, so maxX grows by the height ratio: mx
      // 1000 with th 200 and sh 100 gives 2000. Ranges are set before the points because the y
      // formula needs the new maxY.
      trail.maxX = range(mx, th, sh);
      trail.maxY = range(my, tw, sw);
      const double newMaxY = trail.maxY;
      for (auto& p : trail.m_points) {
        // The image origin is turned into raw units before it is added: originY 50 with mx 1000
        // and sh 100 shifts x by 500.
        const int a = truncInt(p.x + oy * mx / sh);
        // y is measured from the far end of the range. With my 500, p.y 400, an offset of 100 and
        // a new maxY of 1000, the distance is 100 + 100 and the result is 800.
        const int b = truncInt(newMaxY - ((my - p.y) + ox * my / sw));
        p = cv::Point(a, b);
        debugPoint(a, b, p);
      }
      break;
    }
    case 90: {
      // The quarter turns cross the axes: the raw y supplies the new x and is scaled by my, and
      // the raw x supplies the new y. The new ranges below are crossed to match.
      for (auto& p : trail.m_points) {
        const int a = truncInt(p.y + oy * my / sh);
        const int b = truncInt(p.x + ox * mx / sw);
        p = cv::Point(a, mx - b);
        debugPoint(a, b, p);
      }
      trail.maxX = range(my, th, sh);
      trail.maxY = range(mx, tw, sw);
      break;
    }
    case 180: {
      for (auto& p : trail.m_points) {
        // The offset is subtracted before the mirroring, so it ends up added: mx 1000, x 300 and
        // an offset of 500 give a = -200 and a stored x of 1200.
        const int a = truncInt(p.x - oy * mx / sh);
        const int b = truncInt(p.y + ox * my / sw);
        p = cv::Point(mx - a, my - b);
        debugPoint(a, b, p);
      }
      trail.maxX = range(mx, th, sh);
      trail.maxY = range(my, tw, sw);
      break;
    }
    case 270: {
      for (auto& p : trail.m_points) {
        // The mirror of the 90 degree case: here x is taken from the far end of the old range my,
        // and y is not mirrored.
        const int a = truncInt(p.y - oy * my / sh);
        const int b = truncInt(p.x - ox * mx / sw);
        p = cv::Point(my - a, b);
        debugPoint(a, b, p);
      }
      trail.maxX = range(my, th, sh);
      trail.maxY = range(mx, tw, sw);
      break;
    }
    // An unsupported angle leaves points and ranges as they were, but the redraw size below is
    // still stored.
    default:
      LOG_FIRST_N(ERROR, 3) << "not support angle " << clockwiseRotateDegrees;
      break;
  }

  trail.m_redrawWidth = totalImageWidth;
  trail.m_redrawHeight = totalImageHeight;
  if (debug) LOG(INFO) << "trailContainer.maxX " << trail.maxX << "trailContainer.maxY " << trail.maxY;
}

// ---- Digitizer to display-controller frame ---------------------------------

TrailContainer cvtRawEmr2EpdcSize(TrailContainer trail, int width, int height) {
  if (trail.maxX == 0 || trail.maxY == 0) {
    LOG(ERROR) << kZeroRangeMessage;
    return trail;
  }
  // Scaling a stroke that already has the target range would multiply its disabled areas a second
  // time, so it is returned untouched.
  if (trail.maxX == width && trail.maxY == height) return trail;
  scaleToEpdc(trail, width, height);
  return trail;
}

std::vector<TrailContainer> cvtRawEmr2EpdcSize(std::vector<TrailContainer> trails, int width, int height) {
  int already = 0;
  for (auto& t : trails) {
    // Strokes already at the target are counted rather than logged one by one, and a single
    // warning follows the loop.
    if (t.maxX == width && t.maxY == height) {
      ++already;
      continue;
    }
    // A zero range ends the whole call: strokes before this one stay scaled, this one and those
    // after it are returned as they came.
    if (t.maxX == 0 || t.maxY == 0) {
      LOG(ERROR) << kZeroRangeMessage;
      return trails;
    }
    scaleToEpdc(t, width, height);
  }
  if (already > 0) ulog(ULOG_WARN, "cvtRawEmr2EpdcSize  TrailsContainer  have convert, no need to do again");
  return trails;
}

TrailContainer cvtRawEmr2EpdcSizeAndSample(const TrailContainer& trail, int width, int height, int step) {
  if (trail.maxX == 0 || trail.maxY == 0) {
    LOG(ERROR) << kZeroRangeMessage;
    return trail;
  }
  if (trail.maxX == width && trail.maxY == height) {
    ulog(ULOG_WARN, "cvtRawEmr2EpdcSize  have convert, no need to do again");
    return trail;
  }
  // A step below 1 would never advance.
  const size_t stride = static_cast<size_t>(std::max(step, 1));
  // Starts from a fresh stroke, so only the sampled points and the new range are carried over; the
  // early returns above hand back the full stroke instead. Ten points with a step of 4 keep
  // indices 0, 4 and 8.
  TrailContainer out;
  out.m_points.reserve(trail.m_points.size());
  for (size_t i = 0; i < trail.m_points.size(); i += stride) {
    const cv::Point& p = trail.m_points[i];
    out.m_points.emplace_back(roundInt(static_cast<double>(p.x) * width / trail.maxX),
                              roundInt(static_cast<double>(p.y) * height / trail.maxY));
  }
  out.maxX = width;
  out.maxY = height;
  return out;
}

// ---- Digitizer to page image -------------------------------------------------

namespace {

// The last column and row that the origin codes subtract from.
struct MappedFrame {
  // Kept apart from w1, which depends on the caller's flag: origin code 1 subtracts from the last
  // column whatever the flag is.
  int lastColumn;  // width - 1
  int w1;
  int h1;
};

// The page point of a point's unrounded coordinates: rounded first (held
// to the page range), then subtracted in integers.
struct RoundedPlace {
  cv::Point operator()(int axis, double x, double y, const MappedFrame& fr) const {
    // Rounding before the subtraction matters at halves. With lastColumn 99 and x 30.5, rounding
    // first gives 99 - 31 = 68, while subtracting first would give 68.5 and round to 69.
    const int rx = pageRound(x);
    const int ry = pageRound(y);
    switch (axis) {
      case 0: return cv::Point(rx, ry);
      case 1: return cv::Point(fr.lastColumn - rx, ry);
      case 2: return cv::Point(fr.w1 - rx, fr.h1 - ry);
      default: return cv::Point(rx, fr.h1 - ry);
    }
  }
};

#if defined(__SSE2__)
// RoundedPlace of scaledPoint for the points of in, both coordinates of a
// point at once: the same product and quotient in each lane, the rounding
// without branches (a rest of a half or more steps the truncation away from
// zero). Stops at the first point whose coordinates are not both inside the
// range that pageRound rounds without holding; returns how many it mapped.
template <int kAxis>
size_t mapRoundedPairs(const cv::Point* in, cv::Point* out, size_t n, double w1, double h1, int maxX, int maxY,
                       const MappedFrame& fr) {
  // Each load and store below moves exactly eight bytes, one whole point.
  static_assert(sizeof(cv::Point) == 8, "a point is its two ints");
  constexpr bool swapped = kAxis == 1 || kAxis == 3;
  // Lane 0 gives the output's x, lane 1 its y.
  const __m128d scale = _mm_set_pd(h1, w1);
  // The divisors follow the crossing of the axes, so lane 0 is divided by maxY for codes 1 and 3.
  // _mm_set_pd takes the high lane first, which is why the arguments read backwards.
  const __m128d range = swapped ? _mm_set_pd(maxX, maxY) : _mm_set_pd(maxY, maxX);
  const __m128d limit = _mm_set1_pd(kPageCoordinateLimit), half = _mm_set1_pd(0.5);
  const __m128d negativeLimit = _mm_set1_pd(-kPageCoordinateLimit), negativeHalf = _mm_set1_pd(-0.5);
  // The output is base + r, or base - r where the lane's mask is all ones.
  const __m128i base = kAxis == 0   ? _mm_setzero_si128()
                       : kAxis == 1 ? _mm_set_epi32(0, 0, 0, fr.lastColumn)
                       : kAxis == 2 ? _mm_set_epi32(0, 0, fr.h1, fr.w1)
                                    : _mm_set_epi32(0, 0, fr.h1, 0);
  const __m128i negated = kAxis == 0   ? _mm_setzero_si128()
                          : kAxis == 1 ? _mm_set_epi32(0, 0, 0, -1)
                          : kAxis == 2 ? _mm_set_epi32(0, 0, -1, -1)
                                       : _mm_set_epi32(0, 0, -1, 0);
  size_t i = 0;
  for (; i < n; ++i) {
    __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    // Exchanges the two ints so that the raw y sits in lane 0, matching the divisors above.
    if (swapped) p = _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 2, 0, 1));
    const __m128d v = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(p), scale), range);
    // Both comparisons are false for a NaN, so such a point also ends the loop. The check has to
    // precede the conversion to int, which is only meaningful for values that fit.
    const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(v, negativeLimit), _mm_cmplt_pd(v, limit));
    if (_mm_movemask_pd(inside) != 3) break;
    // Truncation plus a correction: 2.5 truncates to 2 with a rest of 0.5 and becomes 3, while
    // -2.5 truncates to -2 with a rest of -0.5 and becomes -3.
    const __m128i t = _mm_cvttpd_epi32(v);
    const __m128d rest = _mm_sub_pd(v, _mm_cvtepi32_pd(t));
    // The masks' low words, as two ints.
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(rest, half)), _MM_SHUFFLE(3, 3, 2, 0));
    // A true comparison is -1 as an int, so subtracting the up mask adds one and adding the down
    // mask takes one away.
    const __m128i down = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(rest, negativeHalf)), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i r = _mm_add_epi32(_mm_sub_epi32(t, up), down);
    // Xor with all ones and then subtracting -1 negates a two's complement int, and a zero mask
    // leaves it alone. For code 1 with base 99, r 30 gives 69 in the x lane while y passes
    // through.
    const __m128i placed = _mm_add_epi32(base, _mm_sub_epi32(_mm_xor_si128(r, negated), negated));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), placed);
  }
  return i;
}
#endif

// Maps every raw point onto the page image; `place(axis, x, y, frame)` turns
// the unrounded coordinates of a point into the output point of the origin.
// Each instantiation (one a point type) logs each refusal once.
template <typename P, typename Place>
int mapTrailPoints(const TrailContainer& trail, int width, int height, std::vector<P>& out, int flag, Place place) {
  // Every path returns 0, so the result does not tell a refusal from success. A bad size or range
  // leaves the output vector untouched; a bad origin code is only found after it has been resized.
  if (width < 1 || height < 1) {
    LOG_FIRST_N(ERROR, 1) << "cimage==NULL || cimage->p==NULL";
    return 0;
  }
  if (trail.maxX == 0 || trail.maxY == 0) {
    LOG_FIRST_N(ERROR, 1) << kZeroRangeMessage;
    return 0;
  }
  out.resize(trail.m_points.size());
  const int axis = trail.m_emrPointAxis;
  if (axis < 0 || axis > 3) {
    LOG_FIRST_N(ERROR, 1) << "bad coordinateOrigin";
    return 0;
  }
  // The flag maps the range onto the last pixel instead of one past it.
  const int f = flag != 0 ? 1 : 0;
  // On a width of 100, a code 0 point at the end of the range lands on column 99 with the flag set
  // and on 100 without it.
  const MappedFrame frame{width - 1, width - f, height - f};
  // One loop an origin code, the code a constant in it; the points, the
  // range and the output in locals, which the stores would make the
  // compiler read again.
  auto mapAll = [&](auto code) {
    constexpr int kAxis = decltype(code)::value;
    const cv::Point* const in = trail.m_points.data();
    P* const mapped = out.data();
    const size_t n = trail.m_points.size();
    const int maxX = trail.maxX, maxY = trail.maxY;
    const double w1 = frame.w1, h1 = frame.h1;
    size_t i = 0;
#if defined(__SSE2__)
    // Only the rounded int output has a vector version; the float output always starts the loop
    // below at 0.
    if constexpr (std::is_same<Place, RoundedPlace>::value) i = mapRoundedPairs<kAxis>(in, mapped, n, w1, h1, maxX, maxY, frame);
#endif
    // Finishes from the first point the vector loop declined through to the end. It does not go
    // back to vectors, and place holds the values that are out of range.
    for (; i < n; ++i) {
      double x = 0;
      double y = 0;
      scaledPoint(kAxis, in[i], w1, h1, maxX, maxY, x, y);
      mapped[i] = place(kAxis, x, y, frame);
    }
  };
  switch (axis) {
    case 0: mapAll(std::integral_constant<int, 0>()); break;
    case 1: mapAll(std::integral_constant<int, 1>()); break;
    case 2: mapAll(std::integral_constant<int, 2>()); break;
    default: mapAll(std::integral_constant<int, 3>()); break;
  }
  return 0;
}

}  // namespace

int mappingTrailPoints2imageSize(const TrailContainer& trail, int width, int height, std::vector<cv::Point>& out,
                                 int flag) {
  return mapTrailPoints(trail, width, height, out, flag, RoundedPlace());
}

int mappingTrailPoints2imageSize(const TrailContainer& trail, int width, int height,
                                 std::vector<cv::Point2f>& out, int flag) {
  // Float output keeps the fraction, so the subtraction is done on unrounded doubles and the
  // result is clamped to the page range only at the end.
  return mapTrailPoints(trail, width, height, out, flag, [](int axis, double x, double y, const MappedFrame& fr) {
    switch (axis) {
      case 0: break;
      case 1: x = fr.lastColumn - x; break;
      case 2: x = fr.w1 - x; y = fr.h1 - y; break;
      default: y = fr.h1 - y; break;
    }
    return cv::Point2f(static_cast<float>(pageClamped(x)), static_cast<float>(pageClamped(y)));
  });
}

cv::Rect getTrailRectByMPointsFisrt(const TrailContainer& trail, int width, int height) {
  // A stroke without raw points falls back to its contours, whose rectangle is returned with no
  // scaling to width and height and no margin.
  if (trail.m_points.empty()) return getContourRect(trail);
  std::vector<cv::Point> mapped;
  // The nonzero flag puts the end of the range on the last pixel, not one beyond it.
  mappingTrailPoints2imageSize(trail, width, height, mapped, 1);
  const cv::Rect r = getPointsRect(mapped);
  // The margin handed on grows with the pen: a thickness of 100 gives 2, and 130 gives 2.6,
  // rounded to 3.
  return biggerRect(r, roundInt(trail.m_thickness * 2.0 / 100.0));
}

cv::Rect getTrailsRectByMPointsFisrt(const std::vector<TrailContainer>& trails, int width, int height) {
  cv::Rect all(0, 0, 0, 0);
  for (const auto& t : trails) {
    const cv::Rect r = getTrailRectByMPointsFisrt(t, width, height);
    // As long as the union is empty it is replaced, not merged; otherwise the starting (0,0) would
    // pull every result towards the page corner.
    if (all.width <= 0 || all.height <= 0) {
      all = r;
      continue;
    }
    if (r.width <= 0 || r.height <= 0) continue;
    const int x = std::min(all.x, r.x);
    const int y = std::min(all.y, r.y);
    // Right and bottom are exclusive edges. (0,0) sized 10x10 joined with (20,5) sized 10x10
    // reaches 30 and 15, giving a 30x15 rectangle.
    const int right = std::max(all.x + all.width, r.x + r.width);
    const int bottom = std::max(all.y + all.height, r.y + r.height);
    all = cv::Rect(x, y, right - x, bottom - y);
  }
  return all;
}

// ---- Rectangles ----------------------------------------------------------------

cv::Rect cvtRect2EmrSize(cv::Rect rect, int pageWidth, int pageHeight, int maxX, int maxY) {
  if (pageWidth == 0 || pageHeight == 0) {
    ulog(ULOG_ERROR, "cvtRect2EmrSize newMaxX==0 || newMaxY==0. no cvt return");
    return rect;
  }
  // The ranges are crossed: the page width corresponds to the digitiser's maxY and the height to
  // maxX. The rectangle is only scaled, so its x stays x.
  const double sx = static_cast<double>(maxY) / pageWidth;
  const double sy = static_cast<double>(maxX) / pageHeight;
  // Narrowed to single precision, then rounded with halves to even.
  auto r = [](double v) { return static_cast<int>(std::nearbyint(static_cast<float>(v))); };
  return cv::Rect(r(rect.x * sx), r(rect.y * sy), r(rect.width * sx), r(rect.height * sy));
}

AxisRect cvtRect2NewSize(AxisRect rect, int newMaxX, int newMaxY) {
  if (newMaxX == 0 || newMaxY == 0) {
    ulog(ULOG_ERROR, "cvtRect2NewSize newMaxX==0 || newMaxY==0. no cvt return");
    return rect;
  }
  // The stored range is the divisor.
  if (rect.maxX == 0 || rect.maxY == 0) {
    ulog(ULOG_ERROR, "cvtRect2NewSize rect.maxX==0 || rect.maxY==0. no cvt return");
    return rect;
  }
  // Both factors are taken before rect.maxX and rect.maxY are overwritten below. The origin code
  // is left as it was.
  const double fx = static_cast<double>(newMaxX) / rect.maxX;
  const double fy = static_cast<double>(newMaxY) / rect.maxY;
  rect.x = truncInt(rect.x * fx);
  rect.width = truncInt(rect.width * fx);
  rect.maxX = truncInt(rect.maxX * fx);
  rect.y = truncInt(rect.y * fy);
  rect.height = truncInt(rect.height * fy);
  rect.maxY = truncInt(rect.maxY * fy);
  return rect;
}

AxisRect cvtRectAxes(const AxisRect& rect, COORDINATE_ORIGIN to) { return convertRectAxes(rect, to); }
AxisRect cvtRectAxes(const AxisRect& rect, int to) { return convertRectAxes(rect, to); }

// ---- Resize ----------------------------------------------------------------------

namespace {

// The scale factors from `src` to `dst`; false (logged) for an empty `src`.
bool resizeFactors(const cv::Rect& src, const cv::Rect& dst, double& fx, double& fy) {
  // Only the source is checked, as it is the divisor. An empty target is accepted and gives a
  // factor of 0. On false the factors are not written.
  if (src.width < 1 || src.height < 1) {
    ulog(ULOG_ERROR, "rectSrc.width<1 || rectSrc.height<1");
    return false;
  }
  fx = static_cast<double>(dst.width) / src.width;
  fy = static_cast<double>(dst.height) / src.height;
  return true;
}

// One coordinate moved from the frame starting at `from` to the one starting
// at `to`, scaled by `f`; computed in floating point and held to the int
// range, so a stored point at the ends of int does not wrap.
int mapCoordinate(int v, int from, int to, double f) {
  // The scaled distance is rounded before the new start is added: v 15 from 10 with factor 2.5 is
  // 12.5, rounded to 13, and with a start of 100 gives 113.
  return truncInt(std::round(f * (static_cast<double>(v) - from)) + to);
}

void mapPoints(std::vector<cv::Point>& points, const cv::Rect& src, const cv::Rect& dst, double fx, double fy) {
  for (auto& p : points) {
    p.x = mapCoordinate(p.x, src.x, dst.x, fx);
    p.y = mapCoordinate(p.y, src.y, dst.y, fy);
  }
}

}  // namespace

void resizeTrailWriteDisableArea(TrailContainer& trail, const cv::Rect& src, const cv::Rect& dst) {
  double fx = 0;
  double fy = 0;
  if (!resizeFactors(src, dst, fx, fy)) return;
  for (auto& a : trail.disableAreaList) {
    // Sizes are scaled and cut towards zero, with no start to subtract, whereas positions go
    // through the frame mapping and are rounded.
    a.width = truncInt(fx * a.width);
    a.height = truncInt(fy * a.height);
    a.x = mapCoordinate(a.x, src.x, dst.x, fx);
    a.y = mapCoordinate(a.y, src.y, dst.y, fy);
  }
}

void resizeTrailSamplePoints(TrailContainer& trail, const cv::Rect& src, const cv::Rect& dst) {
  double fx = 0;
  double fy = 0;
  if (!resizeFactors(src, dst, fx, fy)) return;
  mapPoints(trail.m_points, src, dst, fx, fy);
  // Thickness follows the mean of the two factors: 2 and 1 turn 100 into 150. The list version
  // takes the smaller factor and would leave it at 100.
  trail.m_thickness = truncInt((fx + fy) * trail.m_thickness * 0.5);
}

void resizeTrailsSamplePoints(std::vector<TrailContainer>& trails, const cv::Rect& src, const cv::Rect& dst) {
  if (src.width < 1 || src.height < 1) {
    LOG_FIRST_N(ERROR, 1) << "rectSrc " << "[" << src.width << " x " << src.height << " from (" << src.x << ", "
                          << src.y << ")]" << "---rectDst " << "[" << dst.width << " x " << dst.height
                          << " from (" << dst.x << ", " << dst.y << ")]";
    return;
  }
  const double fx = static_cast<double>(dst.width) / src.width;
  const double fy = static_cast<double>(dst.height) / src.height;
  const bool enlarged = fx > 1 || fy > 1;

  // Equal sizes mean a pure move, so the points are shifted and neither thickness nor the render
  // flag changes.
  if (src.width == dst.width && src.height == dst.height) {
    const double sx = static_cast<double>(dst.x) - src.x;
    const double sy = static_cast<double>(dst.y) - src.y;
    for (auto& t : trails) {
      for (auto& p : t.m_points) p = cv::Point(truncInt(p.x + sx), truncInt(p.y + sy));
    }
    return;
  }

  const double m = std::min(fx, fy);
  for (auto& t : trails) {
    if (!t.m_points.empty()) {
      mapPoints(t.m_points, src, dst, fx, fy);
      if (enlarged) t.m_renderFlag = 1;
    }
    // Title and link strokes keep their thickness through a resize; others follow the smaller
    // factor. The stroke's range is not changed here, since the points only move within the same
    // frame.
    if (!isTitleTrail(t) && !isLinkTrail(t)) t.m_thickness = truncInt(m * t.m_thickness);
  }
}

void resizeTrailsSamplePoints(std::vector<TrailContainer>& trails, double factor) {
  for (auto& t : trails) {
    if (!t.m_points.empty()) {
      for (auto& p : t.m_points) {
        p.x = roundInt(p.x * factor);
        p.y = roundInt(p.y * factor);
      }
      if (factor > 1) t.m_renderFlag = 1;
    }
    if (!isTitleTrail(t) && !isLinkTrail(t)) t.m_thickness = truncInt(t.m_thickness * factor);
    // The whole frame is scaled here, so the ranges grow with the points and each point keeps its
    // relative place. The rectangle versions above leave them alone.
    t.maxX = roundInt(t.maxX * factor);
    t.maxY = roundInt(t.maxY * factor);
  }
}

std::vector<TrailContainer> resizeTrailsSamplePoints(std::vector<TrailContainer> trails, const AxisRect& src,
                                                     const AxisRect& dst) {
  if (trails.empty()) {
    ulog(ULOG_ERROR, "resizeTrails  trails.size()<1. return trails;");
    return trails;
  }
  // The stroke's origin code may be any of 0..3, so it is not cast to the enum.
  const int origin = trails.front().m_emrPointAxis;
  // The first stroke's origin and range stand for the whole list, so the strokes are expected to
  // share them.
  const int maxX = trails.front().maxX;
  const int maxY = trails.front().maxY;

  // Axes are turned first and sizes matched second, because the turn swaps the rectangle's own
  // ranges, which the second step divides by.
  const AxisRect srcAxes = convertRectAxes(src, origin);
  ulog(ULOG_INFO, "rectSrcTrailAxes  is x y widht height %d, %d, %d,%d ", srcAxes.x, srcAxes.y, srcAxes.width,
       srcAxes.height);
  const AxisRect srcSized = cvtRect2NewSize(srcAxes, maxX, maxY);
  ulog(ULOG_INFO, "rectSrcTrailAxesAndSize  is x y widht height %d, %d, %d,%d ", srcSized.x, srcSized.y,
       srcSized.width, srcSized.height);

  const AxisRect dstAxes = convertRectAxes(dst, origin);
  ulog(ULOG_INFO, "rectDstTrailAxes  is x y widht height %d, %d, %d,%d ", dstAxes.x, dstAxes.y, dstAxes.width,
       dstAxes.height);
  const AxisRect dstSized = cvtRect2NewSize(dstAxes, maxX, maxY);
  ulog(ULOG_INFO, "rectDstTrailAxesAndSize  is x y widht height %d, %d, %d,%d ", dstSized.x, dstSized.y,
       dstSized.width, dstSized.height);

  // Both rectangles are now in the strokes' own units, which the point mapping requires; the scale
  // is the ratio of their sizes.
  resizeTrailsSamplePoints(trails, cv::Rect(srcSized.x, srcSized.y, srcSized.width, srcSized.height),
                           cv::Rect(dstSized.x, dstSized.y, dstSized.width, dstSized.height));
  return trails;
}

// ---- Rotate and flip --------------------------------------------------------------

cv::Point2d rotatePoint(const cv::Point2d& p, const cv::Point2d& c, double radians) {
  // Turning (1,0) about zero by 90 degrees gives (0,1), which is clockwise where y points down.
  const double s = std::sin(radians);
  const double k = std::cos(radians);
  return cv::Point2d(c.x + (k * (p.x - c.x) - s * (p.y - c.y)), c.y + (s * (p.x - c.x) + k * (p.y - c.y)));
}

void rotateTrailSamplePoints(TrailContainer& trail, int degrees) {
  // The centre comes from the stroke's own points and is fixed before the loop begins to move
  // them.
  const cv::Rect r = getPointsRect(trail.m_points);
  // The centre is formed in single precision (the sums in 64 bits: points
  // read from damaged files can lie anywhere in the int range).
  const double cx = static_cast<float>(int64_t{r.x} + r.width + r.x) * 0.5f;
  const double cy = static_cast<float>(int64_t{r.y} + r.height + r.y) * 0.5f;
  const double theta = toRadians(degrees);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  for (auto& p : trail.m_points) {
    const double dx = p.x - cx;
    const double dy = p.y - cy;
    p = cv::Point(truncInt(c * dx - s * dy + cx), truncInt(s * dx + c * dy + cy));
  }
  // Tilt angles and fill directions turn by the same sine and cosine as the points but without the
  // centre.
  rotateAngles(trail.angles, c, s);
  trail.m_rotateAngle += degrees;
  for (auto& d : trail.m_MarkPenDFillDir) d = rotateDirection(d, c, s);
}

void rotateTrailsSamplePoints(std::vector<TrailContainer>& trails, cv::Point2d centre, int degrees) {
  if (trails.empty()) return;
  // The centre is a single point in one frame, taken to be that of the first stroke, so its range
  // becomes the reference for all of them.
  const int x0 = trails.front().maxX;
  const int y0 = trails.front().maxY;
  if (x0 < 1 || y0 < 1) {
    LOG_FIRST_N(ERROR, 1) << "bad maxX " << x0 << " maxY " << y0 << "rotate center point " << "[" << centre.x
                          << ", " << centre.y << "]";
    return;
  }
  LOG(INFO) << "max x y" << x0 << "  " << y0 << "rotate center point " << "[" << centre.x << ", " << centre.y
            << "]";
  const double theta = toRadians(degrees);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  for (auto& t : trails) {
    // Strokes with another range are rescaled to the reference before turning, so that the shared
    // centre means the same place for them. A stroke whose own range is below 1 cannot be divided
    // by and is turned as it is.
    if (t.maxX >= 1 && t.maxY >= 1 && (t.maxX != x0 || t.maxY != y0)) {
      for (auto& p : t.m_points) {
        p = cv::Point(roundInt(static_cast<double>(p.x) * x0 / t.maxX),
                      roundInt(static_cast<double>(p.y) * y0 / t.maxY));
      }
      t.maxX = x0;
      t.maxY = y0;
    }
    for (auto& p : t.m_points) {
      const double dx = p.x - centre.x;
      const double dy = p.y - centre.y;
      p = cv::Point(truncInt(centre.x + (c * dx - s * dy)), truncInt(centre.y + (s * dx + c * dy)));
    }
    rotateAngles(t.angles, c, s);
    for (auto& d : t.m_MarkPenDFillDir) {
      LOG(INFO) << "trail.m_MarkPenDFillDir.at(numPoints) before rotate " << "[" << d.x << ", " << d.y << "]";
      d = rotateDirection(d, c, s);
      LOG(INFO) << "trail.m_MarkPenDFillDir.at(numPoints) after  rotate " << "[" << d.x << ", " << d.y << "]";
    }
    if (t.m_points.empty()) {
      // A stroke that has no raw points to turn is marked with the filter flag instead of the
      // render flag; version 3 strokes with points get neither.
      t.m_filterFlag = 1;
    } else if (t.m_drawVersion != 3) {
      t.m_renderFlag = 1;
    }
    // A sum past int (a damaged stored turn, a far request) is kept as the
    // same angle within one turn instead of wrapping.
    const int64_t turned = static_cast<int64_t>(t.m_rotateAngle) + degrees;
    // For example 2147483647 + 90 does not fit and becomes 2147483737 % 360 = 217. The remainder
    // keeps the sign, so a sum below the range stays negative.
    const bool fits = turned >= INT32_MIN && turned <= INT32_MAX;
    t.m_rotateAngle = static_cast<int32_t>(fits ? turned : turned % 360);
  }
}

void rotateTrailsSamplePoints(std::vector<TrailContainer>& trails, int degrees) {
  // One rectangle round the gathered points of the list gives a common centre, so the strokes turn
  // as a group and keep their places relative to each other.
  const cv::Rect r = getPointsRect(TrailsContainer2Points(trails));
  const cv::Point2d centre((r.x + r.width + r.x) * 0.5, (r.y + r.height + r.y) * 0.5);
  rotateTrailsSamplePoints(trails, centre, degrees);
}

// Turns only the contours, about a centre given in their own pixel frame; raw points, tilt angles
// and m_rotateAngle are left alone.
void rotateTrailsContours(std::vector<TrailContainer>& trails, const cv::Point2d& centre, int degrees) {
  const double theta = toRadians(degrees);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  for (auto& t : trails) {
    for (auto& contour : t.m_contoursSrc) {
      for (auto& p : contour) {
        const double dx = p.x - centre.x;
        const double dy = p.y - centre.y;
        p = cv::Point2f(static_cast<float>(centre.x + (c * dx - s * dy)),
                        static_cast<float>(centre.y + (s * dx + c * dy)));
      }
    }
    // Only strokes made of contours alone get the filter flag; one that also has raw points keeps
    // its flags.
    if (!t.m_contoursSrc.empty() && t.m_points.empty()) t.m_filterFlag = 1;
    setRecognitionRectFromContours(t);
  }
}

void flipTrail(TrailContainer& trail, int direction) {
  // Nonzero mirrors top to bottom, zero left to right. With maxY 100 a y of 30 becomes 70, and the
  // same flip again brings back 30.
  if (direction != 0) {
    for (auto& p : trail.m_points) p.y = trail.maxY - p.y;
    const float h1 = static_cast<float>(trail.m_redrawHeight - 1);
    for (auto& contour : trail.m_contoursSrc) {
      for (auto& p : contour) p.y = h1 - p.y;
    }
  } else {
    for (auto& p : trail.m_points) p.x = trail.maxX - p.x;
    const float w1 = static_cast<float>(trail.m_redrawWidth - 1);
    for (auto& contour : trail.m_contoursSrc) {
      for (auto& p : contour) p.x = w1 - p.x;
    }
  }
  if (!trail.m_points.empty()) trail.m_renderFlag = 1;
  if (!trail.m_contoursSrc.empty()) setRecognitionRectFromContours(trail);
}

void flipTrails(std::vector<TrailContainer>& trails, int direction) {
  for (auto& t : trails) flipTrail(t, direction);
}

// ---- Stroke builders ----------------------------------------------------------------

void fiveStarTrail2StandTrail(TrailContainer& trail) {
  if (trail.rrd.predictName != "fiveStarsSignal") return;
  // Six points are taken to be a finished star and kept. The branch below itself leaves six, so a
  // second call neither rebuilds the star nor turns it again.
  if (trail.m_points.size() != 6) {
    const cv::Rect r = getPointsRect(trail.m_points);
    const int s = std::min(r.width, r.height);
    const int x = r.x;
    const int y = r.y;
    // Five tips joined by long strokes, with the first repeated to close the outline. For s 100
    // the offsets are (50,5), (80,100), (0,40), (100,40), (20,100) and (50,5). s / 5 is divided
    // before multiplying, so s 104 also gives 80.
    const cv::Point star[6] = {
        {x + s / 2, y + s / 20},           {x + (s / 5) * 4, y + s}, {x, y + (s / 5) * 2},
        {x + s, y + (s / 5) * 2},          {x + s / 5, y + s},       {x + s / 2, y + s / 20},
    };
    // The old samples are dropped from all four per-point arrays, which are then refilled in step
    // so that one index still means one sample.
    std::vector<cv::Point>().swap(trail.m_points);
    std::vector<uint16_t>().swap(trail.pressures);
    std::vector<kelvoPoint>().swap(trail.angles);
    std::vector<bool>().swap(trail.flagDraw);
    for (const auto& p : star) {
      trail.m_points.push_back(p);
      trail.pressures.push_back(1000);
      trail.flagDraw.push_back(true);
      trail.angles.push_back(kelvoPoint{});
    }
    // The star is laid out upright with y pointing down; the turn makes its top tip face smaller
    // x, and m_rotateAngle drops by 90 with it.
    rotateTrailSamplePoints(trail, -90);
  }
  trail.penType = 5;
  trail.m_thickness = trail.m_drawVersion == 3 ? 200 : 100;
  trail.m_factorResize = 1.0;
}

TrailContainer reduceSamplePoints(const TrailContainer& trail) {
  const size_t n = trail.m_points.size();
  // One index is used for all four arrays, so a stroke whose arrays differ in length is returned
  // whole instead of being thinned.
  if (trail.pressures.size() != n || trail.angles.size() != n || trail.flagDraw.size() != n || n == 0) {
    return trail;
  }
  TrailContainer out = trail;
  out.m_points.clear();
  out.pressures.clear();
  out.angles.clear();
  out.flagDraw.clear();
  cv::Point ref = trail.m_points[0];
  for (size_t i = 0; i < n; ++i) {
    const cv::Point& p = trail.m_points[i];
    // Differences in 64 bits: points read from damaged files can lie anywhere.
    if (i > 0 && std::llabs(int64_t{p.x} - ref.x) <= 7 && std::llabs(int64_t{p.y} - ref.y) <= 7) continue;
    ref = p;
    out.m_points.push_back(p);
    out.pressures.push_back(trail.pressures[i]);
    out.angles.push_back(trail.angles[i]);
    out.flagDraw.push_back(trail.flagDraw[i]);
  }
  return out;
}

TrailContainer points2TrailContainer(const std::vector<cv::Point>& points, int maxX, int maxY) {
  TrailContainer t;
  t.trailNum = -10;
  t.m_thickness = 100;
  t.penType = 4;
  t.penColor = 0;
  t.maxX = maxX;
  t.maxY = maxY;
  if (points.empty()) return t;
  // One angle, built from the first point, is shared by every sample. Reading front() is why the
  // empty list has to return first.
  const kelvoPoint angle{static_cast<int16_t>(points.front().x), static_cast<int16_t>(points.front().y)};
  for (const auto& p : points) {
    // The four arrays grow together, which gives the equal lengths that reduceSamplePoints
    // requires.
    t.flagDraw.push_back(true);
    t.pressures.push_back(1000);
    t.angles.push_back(angle);
    t.m_points.push_back(p);
  }
  return t;
}
