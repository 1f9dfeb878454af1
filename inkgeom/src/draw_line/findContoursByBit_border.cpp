// The finders' input checks and bordered copies: see
// findContoursByBit_border.h.
#include "findContoursByBit_border.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace cv {
namespace bitcontours {

namespace {

#ifdef __SSE2__
// Copies the rows of `in` (n = in.cols bytes, 16 to 16 K) to those of a
// bordered copy from `out` on (cols = n + 2 bytes a row, the frame bytes
// zeroed), 16 bytes at a time, and folds every row by OR into K words: word
// k holds the bytes from at(k) = min(16 k, n - 16) on.
template <int K>
void copyFoldingRows(const cv::Mat& in, uchar* out, __m128i* fold) {
  const int rows = in.rows;
  const size_t n = static_cast<size_t>(in.cols), cols = n + 2, inStep = in.step[0];
  size_t at[K];
  __m128i acc[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    at[k] = std::min<size_t>(16 * k, n - 16);
    acc[k] = _mm_setzero_si128();
  }
  const uchar* from = in.data;
  for (int y = 0; y < rows; ++y, from += inStep, out += cols) {
    out[0] = 0;
    // Unrolled, so that the words stay in registers.
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at[k]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + at[k]), w);
      acc[k] = _mm_or_si128(acc[k], w);
    }
    out[n + 1] = 0;
  }
  for (int k = 0; k < K; ++k) fold[k] = acc[k];
}
#endif

// Copies the rows of `in` to those of a bordered copy from `out` on as
// copyFoldingRows does, for any width, and folds them by OR into `fold` (n
// bytes, zero on entry), a word at a time.
void copyFoldingRowsInto(const cv::Mat& in, uchar* out, uchar* fold) {
  const int rows = in.rows;
  const size_t n = static_cast<size_t>(in.cols), cols = n + 2, inStep = in.step[0];
  const uchar* from = in.data;
  for (int y = 0; y < rows; ++y, from += inStep, out += cols) {
    out[0] = 0;
    std::memcpy(out + 1, from, n);
    out[n + 1] = 0;
    size_t x = 0;
    for (; x + 8 <= n; x += 8) {
      uint64_t a, w;
      std::memcpy(&a, fold + x, 8);
      std::memcpy(&w, from + x, 8);
      a |= w;
      std::memcpy(fold + x, &a, 8);
    }
    for (; x < n; ++x) fold[x] |= from[x];
  }
}


}  // namespace

void checkPackedWidth(const cv::Mat& in, const char* entryName) {
  const int64_t limit = INT_MAX / 8 - 2;
  if (in.cols > limit || static_cast<int64_t>(in.step[0]) > limit)
    cv::error(cv::Error::StsOutOfRange, "packed image too wide", entryName, __FILE__, __LINE__);
}


std::string rectText(int width, int height) {
  return "[" + std::to_string(width) + " x " + std::to_string(height) + " from (0, 0)]";
}

cv::Mat borderedCopy(const cv::Mat& in) {
  const int rows = in.rows + 2, cols = in.cols + 2;
  cv::Mat padded(rows + (8 + cols - 1) / cols, cols, CV_8UC1, cv::Scalar(0));
  cv::Mat out = padded.rowRange(0, rows);
  for (int y = 0; y < in.rows; ++y) std::memcpy(out.ptr(y + 1) + 1, in.ptr(y), in.cols);
  return out;
}


cv::Mat borderedCopy(const cv::Mat& in, std::vector<uchar>& bytes) {
  const int rows = in.rows + 2, cols = in.cols + 2;
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(cols) + 8;
  if (bytes.size() < need) bytes.resize(need);
  cv::Mat out(rows, cols, CV_8UC1, bytes.data());
  std::memset(out.ptr(0), 0, cols);
  std::memset(out.ptr(rows - 1), 0, cols);
  // The rows by pointers stepped along (the copy is continuous), the sizes
  // in locals: the byte writes could alias the headers.
  const size_t inStep = in.step[0], n = static_cast<size_t>(in.cols);
  const uchar* from = in.data;
  uchar* row = out.data + cols;
  for (int y = 0; y < in.rows; ++y, from += inStep, row += cols) {
    row[0] = 0;
    std::memcpy(row + 1, from, n);
    row[n + 1] = 0;
  }
  return out;
}


cv::Mat borderedInkCopy(const cv::Mat& in, std::vector<uchar>& bytes, int& cut) {
  cut = 0;
  const int n = in.cols;
  const int rows = in.rows + 2, cols = n + 2;
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(cols) + 8;
  if (bytes.size() < need) bytes.resize(need);
  cv::Mat out(rows, cols, CV_8UC1, bytes.data());
  std::memset(out.ptr(0), 0, cols);
  std::memset(out.ptr(rows - 1), 0, cols);
  uchar* first = out.ptr(1);
  int left = INT_MAX, right = -1;
#ifdef __SSE2__
  if (n >= 16 && n <= 128) {
    __m128i fold[8];
    switch ((n + 15) / 16) {
      case 1: copyFoldingRows<1>(in, first, fold); break;
      case 2: copyFoldingRows<2>(in, first, fold); break;
      case 3: copyFoldingRows<3>(in, first, fold); break;
      case 4: copyFoldingRows<4>(in, first, fold); break;
      case 5: copyFoldingRows<5>(in, first, fold); break;
      case 6: copyFoldingRows<6>(in, first, fold); break;
      case 7: copyFoldingRows<7>(in, first, fold); break;
      default: copyFoldingRows<8>(in, first, fold); break;
    }
    for (int k = 0; k < (n + 15) / 16; ++k) {
      const int at = std::min(16 * k, n - 16);
      const unsigned ink =
          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(fold[k], _mm_setzero_si128()))) & 0xFFFFu;
      if (ink == 0) continue;
      left = std::min(left, at + __builtin_ctz(ink));
      right = std::max(right, at + 31 - __builtin_clz(ink));
    }
  } else
#endif
  {
    uchar* fold = out.ptr(0) + 1;
    copyFoldingRowsInto(in, first, fold);
    for (int x = 0; x < n; ++x) {
      if (fold[x] == 0) continue;
      left = std::min(left, x);
      right = x;
    }
    std::memset(out.ptr(0), 0, cols);
  }
  if (right < 0) return out;
  cut = left;
  return out(cv::Rect(left, 0, right - left + 3, rows));
}

}  // namespace bitcontours
}  // namespace cv
