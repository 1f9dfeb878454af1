// The small operations on packed and gray images (draw_line/renderimageops.h).
#include "draw_line/renderimageops.h"

#include <algorithm>

#include "draw_line/packedmap.h"
#include "renderimage_internal.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Stateless helpers for 1-bit packed and 8-bit gray images, which convert between resolutions,
// merge pixels and scale rectangles. The two combining operations write into their second or
// target image in place: packed rows are OR-ed through orPackedRows, which bitwiseOr wraps with
// size and type checks, and gray images take the darker value through minRow, shared by both
// get2GrayMatMinVal forms. The conversions return new images or lists instead and leave their
// input alone. Bad input is refused by an early return, with an empty image or 0 where there is a
// result.
int Numberof1(int value) { return __builtin_popcount(static_cast<unsigned>(value)); }

cv::Mat resizeImage1_4(const cv::Mat& gray) {
  if (gray.empty() || gray.rows < 4 || gray.cols < 4 || gray.type() != CV_8UC1) {
    LOG(ERROR) << "bad image" << matSizeText(gray) << "___" << (gray.empty() ? 1 : 0);
    return cv::Mat();
  }
  // Integer division drops the rows and columns beyond the last whole 4 x 4 cell: 10 columns give
  // 2.
  cv::Mat out(gray.rows / 4, gray.cols / 4, CV_8UC1);
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x) {
      int n = 0;
      for (int i = 0; i < 4; ++i) {
        const uint8_t* s = gray.ptr<uint8_t>(4 * y + i) + 4 * x;
        for (int j = 0; j < 4; ++j) n += s[j] > 125;
      }
      // A full cell would give 16 * 16 = 256, which wraps to 0 in a byte, hence the 255. Half a
      // cell, 8 samples, gives 128.
      o[x] = n == 16 ? 255 : static_cast<uint8_t>(16 * n);
    }
  }
  return out;
}

cv::Mat bitImage2ByteImage(const cv::Mat& packed) {
  if (packed.empty()) return cv::Mat();
  cv::Mat out(packed.rows, packed.cols * 8, CV_8UC1, cv::Scalar(255));
  for (int y = 0; y < packed.rows; ++y) {
    const uint8_t* s = packed.ptr<uint8_t>(y);
    uint8_t* o = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x) {
      // The highest bit is the leftmost pixel: x = 10 reads byte 1 with mask 0x20. Set bits become
      // black on the white fill.
      if (s[x / 8] & (0x80 >> (x % 8))) o[x] = 0;
    }
  }
  return out;
}

void map2dstMat(const cv::Mat& src, const cv::Mat& dst, int, int, bool) {
  if (!packedmap::geometryOk(src, dst)) {
    LOG_FIRST_N(ERROR, 10) << "imageSrcRoi.size()" << matSizeText(src) << "imageDst.size " << matSizeText(dst);
  }
}

void orPackedRows(uint8_t* dst, size_t dstStep, const uint8_t* src, size_t srcStep, int rows, int bytes) {
#if defined(__SSE2__)
  if (bytes == 16) {  // every disc narrower than about 120 sub-pixels
    for (int y = 0; y < rows; ++y, dst += dstStep, src += srcStep) {
      __m128i* p = reinterpret_cast<__m128i*>(dst);
      _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src))));
    }
    return;
  }
#endif
  for (int y = 0; y < rows; ++y, dst += dstStep, src += srcStep) {
#if defined(__SSE2__)
    // Steps in whole 16-byte blocks without a tail, so bytes must be a multiple of 16 here: 20
    // would read and write 32.
    for (int x = 0; x < bytes; x += 16) {
      __m128i* p = reinterpret_cast<__m128i*>(dst + x);
      _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x))));
    }
#else
    for (int x = 0; x < bytes; ++x) dst[x] |= src[x];
#endif
  }
}

// The by-value target is only a new header on the caller's pixels, so the result lands in the
// caller's image.
void bitwiseOr(cv::Mat target, const cv::Mat& source) {
  if (target.size() != source.size() || target.type() != CV_8UC1 || source.type() != CV_8UC1) return;
  // The width is rounded down to the multiple of 16 that orPackedRows needs: 40 columns pass 32.
  orPackedRows(target.data, target.step[0], source.data, source.step[0], target.rows, 16 * (target.cols / 16));
}

std::vector<FlagRect> mapRectTo4bit(const std::vector<FlagRect>& areas) {
  std::vector<FlagRect> out;
  out.reserve(areas.size());
  for (const FlagRect& a : areas) {
    // Stored areas can lie anywhere: the rows are held to the page range.
    FlagRect r = a;
    // Four sub-pixels a pixel at eight to a byte make two pixels a byte across, while rows grow
    // fourfold.
    r.x = a.x / 2;
    // Widened before the multiplication, so a large y cannot overflow int ahead of the clamp.
    r.y = pageHeld(int64_t{a.y} * 4);
    r.width = a.width / 2;
    r.height = pageHeld(int64_t{a.height} * 4);
    r.flag = a.flag >= 1 ? -1 : 1;
    out.push_back(r);
  }
  return out;
}

namespace {

// b <- min(a, b) over n bytes.
void minRow(const uint8_t* a, uint8_t* b, int n) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= n; x += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(b + x);
    _mm_storeu_si128(p, _mm_min_epu8(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x))));
  }
#endif
  for (; x < n; ++x) b[x] = std::min(a[x], b[x]);
}

}  // namespace

int get2GrayMatMinVal(const cv::Mat& a, cv::Mat& b, const cv::Rect& rect) {
  if (a.empty() || b.empty() || a.size() != b.size() || a.type() != CV_8UC1 || b.type() != CV_8UC1) {
    LOG(ERROR) << "error image";
    return 0;
  }
  if (rect.x < 0 || rect.x >= a.cols || rect.y < 0 || rect.y >= a.rows || rect.x + rect.width > a.cols ||
      rect.y + rect.height > a.rows || rect.width < 0 || rect.height < 0) {
    LOG_FIRST_N(ERROR, 1) << rectLogText(rect) << " is wrong";
    return 0;
  }
  if (a.cols <= 16) return 1;
  // Blocks start at a multiple of 16, so up to 15 columns left of the rectangle are darkened too.
  const int start = rect.x / 16 * 16;
  const int end = rect.x + rect.width;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    uint8_t* pb = b.ptr<uint8_t>(y);
    int x = start;
    for (; x + 16 <= end; x += 16) minRow(pa + x, pb + x, 16);
    if (x < end) {
      // The last block ends at x + width (at column 0 when that is below 16).
      const int last = std::max(end - 16, 0);
      // Overlapping the previous block is harmless, since taking the minimum twice changes
      // nothing. With x = 20 and width = 30, blocks start at 16 and 32, and the last covers 34 to
      // 49.
      minRow(pa + last, pb + last, std::min(16, a.cols - last));
    }
  }
  return 1;
}

int get2GrayMatMinVal(const cv::Mat& a, const cv::Rect& rectA, cv::Mat& b, const cv::Rect& rectB) {
  if (a.empty() || b.empty() || a.size() != b.size() || a.type() != CV_8UC1 || b.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 1) << "error image";
    return 0;
  }
  const cv::Rect ra = rectA & cv::Rect(0, 0, a.cols, a.rows);
  const cv::Rect rb = rectB & cv::Rect(0, 0, b.cols, b.rows);
  // Each rectangle is clipped to its own image first, so equal inputs can still be refused when
  // just one hangs over an edge.
  if (ra.size() != rb.size() || ra.area() <= 0) {
    LOG_FIRST_N(ERROR, 1) << rectLogText(ra) << "vs" << rectLogText(rb);
    return 0;
  }
  if (a.cols <= 16) return 1;
  for (int y = 0; y < ra.height; ++y) {
    // Covers exactly the rectangle's columns, as minRow finishes the remainder byte by byte.
    minRow(a.ptr<uint8_t>(ra.y + y) + ra.x, b.ptr<uint8_t>(rb.y + y) + rb.x, ra.width);
  }
  return 1;
}
