/*
 * Creates, fills, wraps and destroys CIMAGE records, merges byte images and converts to and from
 * cv::Mat. A created image is two heap blocks, the record and its pixels, and a failed pixel
 * allocation still returns the record with p null, so the functions that touch pixels test p
 * first. Conversions and setCimageData only borrow a pixel pointer and copy nothing. An atomic
 * count of images feeds the log lines.
 */
#include "draw_line/cimage.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/ulog.h"

// Nonzero makes makeImage and kelvoDestroyImage update numOfCimages and log each success; failures
// are logged either way.
uint8_t g_logCimageOpFlag = 0;
std::atomic<int32_t> numOfCimages{0};

namespace {

// Largest side a CIMAGE can describe (its sizes are int16).
constexpr int CIMAGE_MAX_SIDE = 32767;

// Live images counted before the creation lines turn to error level.
constexpr int32_t CIMAGE_WARN_COUNT = 16;

// Width of the blocks copyCimage merges at a time.
constexpr int COPY_BLOCK = 16;

constexpr const char* SET_VALUE_FAILED = "setCimageValue  image!=NULL  ||  image->p==NULL  !";

// Zero sides pass. Larger ones must be caught before the int16 casts are relied on: 40000 would be
// stored as -25536.
bool sidesFit(int width, int height) {
  return width >= 0 && height >= 0 && width <= CIMAGE_MAX_SIDE && height <= CIMAGE_MAX_SIDE;
}

// The common body of kelvoCreateImage and createImage; name is null for the
// former, which selects its success line.
CIMAGE* makeImage(const char* name, int width, int height, int depth) {
  CIMAGE* image = static_cast<CIMAGE*>(umalloc(sizeof(CIMAGE)));
  if (image == nullptr) {
    ulog(ULOG_ERROR, "kelvoCreateImage , fail to malloc image");
    return nullptr;
  }
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->depth = static_cast<uint8_t>(depth);
  image->widthStep = width * depth;
  image->p = nullptr;
  // Sizes a record cannot hold get no pixels rather than a buffer the
  // record describes wrongly.
  if (sidesFit(width, height) && depth >= 0 && depth <= 255) {
    // The product is taken in size_t because sides that fit can still overflow an int: 32767 x
    // 32767 x 4 is 4294705156.
    image->p = static_cast<unsigned char*>(
        umalloc(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(depth)));
  }
  // The record is still returned, so the caller has to test p and still destroy it. For a zero
  // size malloc may itself return null, and then an empty image takes this path too.
  if (image->p == nullptr) {
    ulog(ULOG_ERROR, " kelvoCreateImage, error fail to malloc image p==NULL");
    return image;
  }
  if (g_logCimageOpFlag) {
    // fetch_add gives the count before this image, so the 17th live image is the first logged at
    // error level.
    int32_t before = numOfCimages.fetch_add(1);
    int level = before >= CIMAGE_WARN_COUNT ? ULOG_ERROR : ULOG_INFO;
    if (name == nullptr) {
      ulog(level, " kelvoCreateImage,malloc succed image p!=NULL %d.width is %d.height is %d", before + 1, width,
           height);
    } else {
      ulog(level, "func %s createImage,malloc succed image p!=NULL %d.width is %d.height is %d", name, before + 1,
           width, height);
    }
  }
  return image;
}

// Hands the image back even when it could not be filled, so the caller keeps the only pointer to a
// record without pixels.
CIMAGE* fillImage(CIMAGE* image, int value) {
  if (image == nullptr || image->p == nullptr) {
    ulog(ULOG_ERROR, "%s", SET_VALUE_FAILED);
    return image;
  }
  setCimageValue(image, value);
  return image;
}

}  // namespace

void* umalloc(size_t size) { return std::malloc(size); }

void ufree(void* pointer) { std::free(pointer); }

void* umemset(void* pointer, int value, size_t count) { return std::memset(pointer, value, count); }

// The pixels stay uninitialised here; the overload with a value fills them.
CIMAGE* kelvoCreateImage(int width, int height, int depth) { return makeImage(nullptr, width, height, depth); }

CIMAGE* kelvoCreateImage(int width, int height, int depth, int value) {
  return fillImage(makeImage(nullptr, width, height, depth), value);
}

CIMAGE* createImage(const char* name, int width, int height, int depth) {
  // A null name is replaced because makeImage takes null to mean kelvoCreateImage and would pick
  // the other success line.
  return makeImage(name != nullptr ? name : "", width, height, depth);
}

CIMAGE* createImage(const char* name, int width, int height, int depth, int value) {
  return fillImage(makeImage(name != nullptr ? name : "", width, height, depth), value);
}

CIMAGE* kelvoCreate1bitPerPixImage(int width, int height) {
  bool packable = width % 8 == 0;
  if (!packable) ulog(ULOG_ERROR, "kelvoCreate1bitPerPixImage , please set width%%8==0 ");
  CIMAGE* image = static_cast<CIMAGE*>(umalloc(sizeof(CIMAGE)));
  if (image == nullptr) {
    ulog(ULOG_ERROR, "kelvoCreateImage , fail to malloc image ");
    return nullptr;
  }
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  // Depth 0 sets packed images apart: setCimageValue leaves them untouched and cimage2Mat refuses
  // them.
  image->depth = 0;
  image->widthStep = 0;
  image->p = nullptr;
  // A width that is no multiple of 8 cannot be packed: the record keeps its
  // sizes but gets no pixels, so no reader trusts a buffer that is not there.
  if (!packable || !sidesFit(width, height)) return image;
  // Eight pixels share a byte, so a 16 x 10 image takes 20 bytes.
  image->p = static_cast<unsigned char*>(umalloc(static_cast<size_t>(width / 8) * static_cast<size_t>(height)));
  if (image->p == nullptr) {
    ulog(ULOG_ERROR, "kelvoCreateImage, error fail to malloc image p !");
    return image;
  }
  int32_t count = numOfCimages.fetch_add(1) + 1;
  ulog(ULOG_INFO, " kelvoCreateImage, malloc succed %d", count);
  return image;
}

// Frees the pixels before the record, since p is read from it. Both must come from umalloc: a
// record whose p was borrowed through setCimageData would have those pixels freed here as well.
void kelvoDestroyImage(CIMAGE* image) {
  if (image == nullptr) return;
  if (image->p != nullptr) ufree(image->p);
  ufree(image);
  if (g_logCimageOpFlag) {
    int32_t count = numOfCimages.fetch_sub(1) - 1;
    ulog(ULOG_INFO, " kelvoDestroyImage  succed %d", count);
  }
}

void setCimageValue(CIMAGE* image, int value) {
  if (image == nullptr || image->p == nullptr) {
    ulog(ULOG_ERROR, "%s", SET_VALUE_FAILED);
    return;
  }
  if (image->width <= 0 || image->height <= 0 || image->depth == 0) return;
  // memset keeps only the low byte of value, so -1 fills with 255 and 256 with 0.
  umemset(image->p, value,
          static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * static_cast<size_t>(image->depth));
}

// Points the record at the caller's pixels. The buffer it held before is not released here, so its
// owner must still have another pointer to it.
void setCimageData(CIMAGE* image, unsigned char* pixels, int width, int height, int widthStep, int depth) {
  if (image == nullptr) {
    ulog(ULOG_ERROR, "setCimageData, NULL ");
    return;
  }
  image->p = pixels;
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->widthStep = widthStep;
  image->depth = static_cast<uint8_t>(depth);
}

// Counts the set bits in one cell of a grid of blocks over a packed image. With 8 x 8 blocks, row
// 1 and column 2 cover y 8 to 15 and x 16 to 23; a cell outside the image gives 0.
int countAreaPixesNum(const CIMAGE* image, int blockRow, int blockColumn, int blockHeight, int blockWidth) {
  if (blockHeight < 1 || blockWidth < 1) return 0;
  if (image == nullptr || image->p == nullptr || image->width <= 0 || image->height <= 0) return 0;
  // The block is clipped to the image so that no byte past the pixels is read.
  const int64_t width = image->width;
  const int64_t height = image->height;
  const int64_t y0 = std::max<int64_t>(0, int64_t{blockRow} * blockHeight);
  const int64_t y1 = std::min<int64_t>(height, int64_t{blockRow} * blockHeight + blockHeight);
  const int64_t x0 = std::max<int64_t>(0, int64_t{blockColumn} * blockWidth);
  const int64_t x1 = std::min<int64_t>(width, int64_t{blockColumn} * blockWidth + blockWidth);
  const int64_t bytes = width * height / 8;
  int count = 0;
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      // Rows follow each other without padding, lowest bit first: at width 16, the pixel x 11, y 2
      // is bit 3 of byte 5. Taking the bit from x alone relies on a width that is a multiple of 8.
      int64_t index = (y * width + x) / 8;
      if (index >= bytes) break;
      count += (image->p[index] >> (x % 8)) & 1;
    }
  }
  return count;
}

namespace {

// The sums are widened so that a huge width or height cannot wrap round and pass. Negative sizes
// are not refused here.
bool regionInside(const URegion& r, int width, int height) {
  return r.x >= 0 && r.x < width && r.y >= 0 && r.y < height && int64_t{r.x} + r.width <= width &&
         int64_t{r.y} + r.height <= height;
}

// Merges n bytes of src into dst: a source byte equal to value leaves the
// destination byte as it is. Returns whether any destination byte changed.
bool mergeBlock(const unsigned char* src, unsigned char* dst, int n, unsigned char value) {
  unsigned char diff = 0;
  for (int i = 0; i < n; ++i) {
    unsigned char merged = src[i] == value ? dst[i] : src[i];
    // Gathers differences rather than copies: a source byte that equals the destination already
    // does not count as a change.
    diff |= static_cast<unsigned char>(merged ^ dst[i]);
    dst[i] = merged;
  }
  return diff != 0;
}

// mergeBlock on exactly 16 bytes with one vector compare-and-select.
bool mergeBlock16(const unsigned char* src, unsigned char* dst, unsigned char value) {
#if CV_SIMD128
  const cv::v_uint8x16 s = cv::v_load(src);
  const cv::v_uint8x16 d = cv::v_load(dst);
  // Where the source equals value the mask picks d, elsewhere s, the same choice as in mergeBlock.
  const cv::v_uint8x16 merged = cv::v_select(s == cv::v_setall_u8(value), d, s);
  cv::v_store(dst, merged);
  return cv::v_check_any(merged != d);
#else
  return mergeBlock(src, dst, COPY_BLOCK, value);
#endif
}

}  // namespace

// Works on one byte per pixel. changed is written only once the regions have been accepted and the
// width holds a full block; on the earlier returns it keeps the caller's value.
bool copyCimage(const CIMAGE* source, const URegion* sourceRegion, CIMAGE* destination,
                const URegion* destinationRegion, bool& changed, int value) {
  if (source == nullptr || destination == nullptr || source->p == nullptr || destination->p == nullptr) return false;
  if (source->width != destination->width || source->height != destination->height) return false;
  if (sourceRegion == nullptr || destinationRegion == nullptr) return false;

  const int width = source->width;
  const int height = source->height;
  // A negative value means no byte is skipped: the whole image is copied and the regions are
  // ignored.
  if (value < 0) {
    if (width > 0 && height > 0) {
      std::memcpy(destination->p, source->p, static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    return true;
  }

  const URegion& sr = *sourceRegion;
  const URegion& dr = *destinationRegion;
  if (!regionInside(sr, width, height) || !regionInside(dr, width, height) || dr.width != sr.width ||
      dr.height != sr.height) {
    LOG_FIRST_N(ERROR, 1) << sr.x << "," << sr.y << "," << sr.width << "," << sr.height << " region is wrong.";
    LOG_FIRST_N(ERROR, 1) << dr.x << "," << dr.y << "," << dr.width << "," << dr.height << " region is wrong.";
    return false;
  }
  if (width < COPY_BLOCK) return true;

  // The last column where a full block still fits in the row. At width 100 it is 84; a source
  // region at x 10 and 30 wide then gives s 10 and e 40, with blocks starting at 10 and 26.
  const int last = width - COPY_BLOCK;
  const int s = std::min(sr.x, last);
  const int e = (sr.x + sr.width > last || sr.x > last) ? last : sr.x + sr.width;
  const int d = std::min(dr.x, last);
  // Only a negative region width gets here.
  if (e < s) {
    changed = false;
    return true;
  }

  const unsigned char mask = static_cast<unsigned char>(value);
  // The source's step serves both images, so their rows must be equally far apart; only widths and
  // heights were compared.
  const int step = source->widthStep;
  bool any = false;
  for (int r = 0; r < sr.height; ++r) {
    const unsigned char* srcRow = source->p + static_cast<size_t>(sr.y + r) * step;
    unsigned char* dstRow = destination->p + static_cast<size_t>(dr.y + r) * step;
    for (int k = 0; k <= e - s; k += COPY_BLOCK) {
      // A block that would run past the destination row is cut at its end.
      int n = std::min(COPY_BLOCK, width - (d + k));
      if (n == COPY_BLOCK) {
        any |= mergeBlock16(srcRow + s + k, dstRow + d + k, mask);
      } else if (n > 0) {
        any |= mergeBlock(srcRow + s + k, dstRow + d + k, n, mask);
      }
    }
    // Covers the row's tail, which the steps of 16 can miss. For x 50 and width 50 in a row of
    // 100, the blocks start at 50, 66 and 82 and end at 97; this one takes 84 to 99.
    if (e == last) any |= mergeBlock16(srcRow + last, dstRow + std::min(d + e - s, last), mask);
  }
  changed = any;
  return true;
}

// The Mat is a view of image->p, so the image must outlive it and writes through it change the
// image.
cv::Mat cimage2Mat(const CIMAGE* image) {
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "cimage p is null, return" << (image == nullptr ? 1 : 0);
    return cv::Mat();
  }
  int type = 0;
  switch (image->depth) {
    case 1:
      type = CV_8UC1;
      break;
    case 3:
      type = CV_8UC3;
      break;
    case 4:
      type = CV_8UC4;
      break;
    default:
      LOG(ERROR) << "cimage  depth is not 1 or 3 or 4, depth is " << static_cast<char>(image->depth);
      return cv::Mat();
  }
  if (image->width < 0 || image->height < 0) {
    LOG(ERROR) << "cimage size is negative: " << image->width << " x " << image->height;
    return cv::Mat();
  }
  // The row step comes from width and depth, not widthStep, so the pixels must lie without
  // padding.
  return cv::Mat(image->height, image->width, type, image->p, static_cast<size_t>(image->width) * image->depth);
}

// Borrows the Mat's data without holding a reference, so the Mat must stay alive. It describes one
// byte per pixel and unpadded rows, which suits a continuous single-channel 8-bit Mat. The record
// is returned by value and must not go to kelvoDestroyImage.
CIMAGE Mat2Cimage(const cv::Mat& mat) {
  CIMAGE image;
  image.p = mat.data;
  image.width = static_cast<int16_t>(mat.cols);
  image.height = static_cast<int16_t>(mat.rows);
  image.widthStep = mat.cols;
  image.depth = 1;
  return image;
}
