// The finders' outputs: see findContoursByBit_output.h.
#include "findContoursByBit_output.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <type_traits>

namespace cv {
namespace bitcontours {

// Relies on `reserve` having sized the outer array, as `handOut` does, since slot i must exist
// before it can be created.
void ArrayOutput::add(int i, const cv::Point* from, int n, cv::Point offset) const {
  contours.create(n, 1, CV_32SC2, i, true);
  cv::Mat ci = contours.getMat(i);
  // The copy below runs through one pointer, so the n points must lie without gaps between rows; a
  // caller's own Mat could have them.
  if (!ci.isContinuous()) cv::error(cv::Error::StsAssert, "ci.isContinuous()", entryName, __FILE__, __LINE__);
  cv::Point* to = ci.ptr<cv::Point>();
  for (int k = 0; k < n; ++k) to[k] = cv::Point(from[k].x + offset.x, from[k].y + offset.y);
}

// The pointer outlives the temporary Mat because that is only a header over the caller's storage.
cv::Vec4i* ArrayOutput::links(int total) const {
  hierarchy.create(1, total, CV_32SC4, -1, true);
  return hierarchy.getMat().ptr<cv::Vec4i>();
}

// The index goes unused: contours are appended in call order, so record i lands at `before + i`.
// If an allocation throws here, `undo` drops the partly filled vector too.
void FloatOutput::add(int, const cv::Point* from, int n, cv::Point offset) const {
  contours.emplace_back();
  std::vector<cv::Point2f>& to = contours.back();
  to.reserve(static_cast<size_t>(n));
  static_assert(std::is_trivially_copyable<cv::Point2f>::value, "points are copied as bytes");
  constexpr int kPart = 256;
  alignas(16) unsigned char bytes[kPart * sizeof(cv::Point2f)];
  cv::Point2f* part = reinterpret_cast<cv::Point2f*>(bytes);
  // With n = 600 the parts hold 256, 256 and 88 points; n = 0 leaves an empty contour.
  for (int first = 0; first < n; first += kPart) {
    const int m = std::min(kPart, n - first);
    convert(from + first, part, m, offset);
    to.insert(to.end(), part, part + m);
  }
}

// Offsets are added as ints before the conversion: p = 7, offset -1 and divisor 2 give 3.0.
void FloatOutput::convert(const cv::Point* from, cv::Point2f* to, int n, cv::Point offset) const {
  int k = 0;
#ifdef __SSE2__
  // Two points a step: the same int sums, conversions and divisions, lane
  // by lane.
  const __m128i moved = _mm_setr_epi32(offset.x, offset.y, offset.x, offset.y);
  const __m128 by = _mm_set1_ps(divisor);
  for (; k + 2 <= n; k += 2) {
    const __m128i p = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)), moved);
    _mm_storeu_ps(reinterpret_cast<float*>(to + k), _mm_div_ps(_mm_cvtepi32_ps(p), by));
  }
#endif
  // Takes the odd last point (k = 4 when n = 5), or every point without SSE2.
  for (; k < n; ++k)
    to[k] = cv::Point2f(static_cast<float>(from[k].x + offset.x) / divisor,
                        static_cast<float>(from[k].y + offset.y) / divisor);
}

// `findIntoArrays` calls this before the finder's body, so a refused output keeps its contents.
void checkContoursOutput(cv::_OutputArray const& contours, const char* entryName) {
  if (!(contours.kind() == _InputArray::STD_VECTOR_VECTOR || contours.kind() == _InputArray::STD_VECTOR_MAT ||
        contours.kind() == _InputArray::STD_VECTOR_UMAT))
    cv::error(cv::Error::StsAssert,
              "(_contours.kind() == _InputArray::STD_VECTOR_VECTOR || _contours.kind() == "
              "_InputArray::STD_VECTOR_MAT || _contours.kind() == _InputArray::STD_VECTOR_UMAT)",
              entryName, __FILE__, __LINE__);
  // An empty output passes whatever its element type; one with contents must already hold
  // two-channel ints.
  if (!(contours.empty() || (contours.channels() == 2 && contours.depth() == CV_32S)))
    cv::error(cv::Error::StsAssert, "_contours.empty() || (_contours.channels() == 2 && _contours.depth() == CV_32S)",
              entryName, __FILE__, __LINE__);
}

}  // namespace bitcontours
}  // namespace cv
