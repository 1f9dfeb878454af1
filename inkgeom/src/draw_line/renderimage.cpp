// The mapping forms on a render image (draw_line/renderimage.h): the free
// form and the drawing context's form, the clear of the mapped rectangle and
// its band, and the re-allocation of work images on a size change.
#include "draw_line/renderimage.h"

#include <algorithm>
#include <cstring>

#include "draw_line/drawpara.h"
#include "renderimage_internal.h"
#include "tools/ulog.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::vector<FlagRect> preRecordingwriteVector;

namespace {

// The colour rules of the free form by mode, with old the destination byte
// (the gray mapping, colour switch off, takes none of them):
enum ColourMode : int {
  kOverwrite = 0,      // k where c >= 1 (block stretch), c >= 2 (tail)
  kCoverageBlend = 1,  // (k c + old (16 - c)) >> 4, both stretches
  kMarkerBlend = 2,    // min(old, 255 - (((255 - k) c) >> 4)) (block), min(old, (k c + old (16 - c)) / 16) (tail)
  kMarkerDarken = 4,   // min(old, k) where c >= 1 (block stretch), c >= 2 (tail)
};

// The marker pens (5, 11) in a colour of 1..253 keep the darker of the old
// value and their own.
bool markerShade(int penType, int colour) { return (penType == 5 || penType == 11) && colour >= 1 && colour <= 253; }

// The band a clearing mapping zeroes around its rectangle, bytes and rows.
constexpr int kClearBand = 128;
// The render image's margins around the page: bytes left and right, rows
// above and below.
constexpr int kMarginBytes = 32;
constexpr int kMarginRows = 128;

// Rows of width bytes from p, step apart, set to 0. In 16-byte stores where a
// row holds one, the last ending at the row's end: the band's rows are a few
// dozen bytes wide, where a call of memset a row costs more than the stores.
void zeroRows(uint8_t* p, size_t step, int rows, int width) {
#if defined(__SSE2__)
  if (width >= 16) {
    const __m128i z = _mm_setzero_si128();
    auto put = [&z](uint8_t* at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), z); };
    const int last = width - 16;
    if (width <= 32) {
      for (int y = 0; y < rows; ++y, p += step) {
        put(p);
        put(p + last);
      }
    } else if (width <= 64) {
      const int third = std::min(32, last);
      for (int y = 0; y < rows; ++y, p += step) {
        put(p);
        put(p + 16);
        put(p + third);
        put(p + last);
      }
    } else {
      for (int y = 0; y < rows; ++y, p += step) {
        for (int x = 0; x < last; x += 16) put(p + x);
        put(p + last);
      }
    }
    return;
  }
#endif
  for (int y = 0; y < rows; ++y, p += step) std::memset(p, 0, width);
}

}  // namespace

void clearWithBand(cv::Mat& image, const cv::Rect& rect, cv::Rect* inked) {
  const cv::Rect band = biggerRect(rect, kClearBand) & cv::Rect(0, 0, image.cols, image.rows);
  if (band.area() <= 0) return;
  const cv::Rect part = inked != nullptr ? band & *inked : band;
  if (inked != nullptr && (*inked & band) == *inked) *inked = cv::Rect();
  if (part.area() <= 0) return;
  if (image.type() != CV_8UC1) {
    image(part).setTo(0);
    return;
  }
  // Row by row: plain stores are several times faster than setTo's pattern
  // copy for these wide, short rows.
  zeroRows(image.ptr<uint8_t>(part.y) + part.x, image.step[0], part.height, part.width);
}

void resizeAndClear4X4bitImage1_4(const char* name, cv::Mat& image, cv::Rect& rect, cv::Mat dst, int k, int penType,
                                  bool colorOn, bool blendOn, bool clearOn, cv::Rect* inked) {
  using namespace packedmap;
  int mode;
  if (blendOn) {
    mode = getColorBlendMode(penType, k);
  } else {
    mode = markerShade(penType, k) ? kMarkerDarken : kOverwrite;
  }
  rect &= cv::Rect(0, 0, image.cols, image.rows);
  cv::Mat view = rect.area() > 0 ? image(rect) : cv::Mat();
  LOG_INFO_KEPT << "colorBendMode " << mode << "-----color " << k << ", penType " << penType;
  if (!geometryOk(view, dst)) {
    logGeometry(name, view, dst, rect);
    return;
  }
  Job job;
  job.src = &view;
  job.targetCount = 1;
  job.targets[0].dst = &dst;
  if (inked != nullptr) job.ink = *inked - rect.tl();
  const bool clearedByWalk = clearOn && walkClears(job, view, rect, inked);
  if (!colorOn) {
    job.targets[0].block = job.targets[0].tail = makeRule(OP_GRAY);
  } else {
    switch (mode) {
      case kCoverageBlend:
        job.targets[0].block = job.targets[0].tail = makeRule(OP_BLEND, 0, k);
        break;
      case kMarkerBlend:
        job.targets[0].block = makeRule(OP_MARKER, 0, k);
        job.targets[0].tail = makeRule(OP_MARKER_DIV, 0, k);
        break;
      case kMarkerDarken:
        job.targets[0].block = makeRule(OP_MIN, 1, k);
        job.targets[0].tail = makeRule(OP_MIN, 2, k);
        break;
      default:  // kOverwrite
        job.targets[0].block = makeRule(OP_SET, 1, k);
        job.targets[0].tail = makeRule(OP_SET, 2, k);
        break;
    }
  }
  mapBlocks(job);
  if (clearedByWalk) *inked = cv::Rect();
  if (clearOn) {
    clearWithBand(image, rect, inked);
    if (DEBUG_ANTI_MODE) {
      const int left = cv::countNonZero(image);
      image.setTo(0);
      if (inked != nullptr) *inked = cv::Rect();
      if (left >= 1) LOG(ERROR) << "cv::countNonZero(image4x4bitForGetRenderArray) " << left << " and set 0";
    }
  }
  LOG_INFO_KEPT << "ending";
}

void resizeAndClear4X4bitImage1_4(const char* name, DRAW_PARA& para, cv::Mat& dst, int k, int penType, bool colorOn,
                                  bool blendOn, bool clearOn) {
  if (para.dirtyRects.empty() || dst.empty()) {
    LOG_FIRST_N(ERROR, 5) << "return, dirtyRectSize (should>0)" << para.dirtyRects.size() << "dst image size"
                          << matSizeText(dst);
    return;
  }
  cv::Rect u = para.dirtyRects.front();
  for (size_t i = 1; i < para.dirtyRects.size(); ++i) {
    const cv::Rect& n = para.dirtyRects[i];
    if (u.width < 1 || u.height < 1) {
      u = n;
    } else if (n.width >= 1 && n.height >= 1) {
      u |= n;
    }
  }
  std::vector<cv::Rect>().swap(para.dirtyRects);
  cv::Mat& image = para.image2drawUsingCon;
  cv::Rect r = bitRenderRect2PixRenderRect(rectStartTo4Factor(u)) & cv::Rect(0, 0, image.cols, image.rows);
  const int left = std::max(r.x, kMarginBytes);
  const int top = std::max(r.y, kMarginRows);
  const int right = std::min(r.x + r.width, image.cols - kMarginBytes);
  const int bottom = std::min(r.y + r.height, image.rows - kMarginRows);
  r = right - left < 1 || bottom - top < 1 ? cv::Rect(0, 0, 0, 0) : cv::Rect(left, top, right - left, bottom - top);
  const cv::Rect d = pixRenderRect2PixAntiRect(cv::Rect(r.x - kMarginBytes, r.y - kMarginRows, r.width, r.height)) &
                     cv::Rect(0, 0, dst.cols, dst.rows);
  cv::Mat view = d.area() > 0 ? dst(d) : cv::Mat();
  // The shared image may hold the painter's pixels, whose ink box then
  // bounds the clear.
  cv::Rect* inked = image.data != nullptr && image.data == para.painterInkImage ? &para.painterInk : nullptr;
  resizeAndClear4X4bitImage1_4(name, image, r, view, k, penType, colorOn, blendOn, clearOn, inked);
}

cv::Rect& rectStartTo4Factor(cv::Rect& rect) {
  rect.x = (rect.x + 1) / 4 * 4;
  rect.y = (rect.y + 1) / 4 * 4;
  rect.width += 4;
  rect.height += 4;
  return rect;
}

int getColorBlendMode(int penType, int colour) { return markerShade(penType, colour) ? kMarkerBlend : kCoverageBlend; }

namespace {

void updateSized(std::vector<FlagRect>& pre, const char* name, cv::Mat& image, int rows, int cols, int value) {
  if (image.rows == rows && image.cols == cols) return;
  const bool endsWithSentinel =
      !pre.empty() && pre.back().x == 0 && pre.back().y == 0 && pre.back().width == 1 && pre.back().height == 1;
  if (!endsWithSentinel) {
    pre.push_back(FlagRect{0, 0, 1, 1, 1, 0});
  }
  LOG(INFO) << "update image size " << name << " old size is " << matSizeText(image) << " new size"
            << "[" << cols << " x " << rows << "]"
            << " prev size" << pre.size();
  image = cv::Mat(std::max(rows, 0), std::max(cols, 0), CV_8UC1, cv::Scalar(value));
}

}  // namespace

void updateImageBySize(const char* name, cv::Mat& image, int rows, int cols, int value) {
  updateSized(preRecordingwriteVector, name, image, rows, cols, value);
}

void updateImageBySizeAndUpdatePreWriteVector(DRAW_PARA& para, const char* name, cv::Mat& image, int rows, int cols,
                                              int value) {
  updateSized(para.preWriteVector, name, image, rows, cols, value);
}
