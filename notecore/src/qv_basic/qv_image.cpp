/*
 * Converts page images between the forms the app uses: gray and BGRA OpenCV matrices, Android
 * bitmaps, PNG strings and raw CIMAGE layers. Gray turns to colour through 256-entry tables built
 * at compile time, which hold BGRA for matrices and a red-blue swapped set for bitmap memory. The
 * way back to gray composes four-channel pixels over white. In the tables and the layer tests,
 * gray 255 stands for empty paper and 254 for opaque white ink, and the copy routines skip a
 * background value in the same spirit. Apart from the constant tables and one lookup matrix made
 * on first use, the functions share no state of their own. Failures are logged or shown by an
 * empty matrix, an empty string, null or false.
 */
#include "qv_basic/qv_image.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "antialising/antialising.h"
#include "native-lib.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/ulog.h"

// Pixels are written as whole 32-bit words into byte-per-channel images, so the low byte of a word
// has to be the first byte in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the colour tables hold little-endian pixels");

namespace {

// ---- Colour tables ------------------------------------------------------------

using ColourTable = std::array<uint32_t, 256>;

// Blue goes in the low byte: bgra(255, 0, 0, 98) is 0x620000FF, stored as FF 00 00 62. Nothing is
// masked, so each argument has to be at most 255 or it spills into the next channel.
constexpr uint32_t bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | (g << 8) | (r << 16) | (a << 24);
}

// The note table keeps these four levels as opaque gray. fillColours lists the same four, as grays
// for type 0 and as alphas 255 - g for type 1, so the two places have to change together.
constexpr bool isGrayInk(int g) { return g == 157 || g == 158 || g == 201 || g == 202; }

// Black with alpha 255 - g; g = 255 is fully transparent.
constexpr uint32_t blackWithAlpha(int g) { return bgra(0, 0, 0, static_cast<uint32_t>(255 - g)); }

// Maps each gray level to a BGRA pixel for one convert flag. The order of the tests carries the
// meaning: 254 and 255 are settled before any flag colour, and the blue and red marks before the
// rule for near-black. With the note flag, gray 100 becomes black at alpha 155 while 157 stays an
// opaque gray.
constexpr ColourTable makeTable(int flag) {
  ColourTable t{};
  for (int g = 0; g < 256; ++g) {
    uint32_t v = 0;
    // White ink has the same opaque value in each table, so it covers what lies beneath it, unlike
    // 255.
    if (g == 254) {
      v = bgra(254, 254, 254, 255);
    } else if (g == 255) {
      // Paper is an all-zero pixel, which leaves the background unchanged in an overlay. The style
      // table has no transparency and keeps it as opaque white.
      v = flag == QV_CONVERT_STYLE ? bgra(255, 255, 255, 255) : bgra(0, 0, 0, 0);
    } else if (flag == QV_CONVERT_BLUE_MARK) {
      // This comes before the test for g <= 1, so gray 0 gives fully opaque blue and not the
      // near-black ink value.
      v = bgra(255, 0, 0, static_cast<uint32_t>(255 - g));
    } else if (flag == QV_CONVERT_RED_MARK) {
      v = bgra(0, 0, 255, static_cast<uint32_t>(255 - g));
    } else if (g <= 1) {
      // Levels 0 and 1 share one ink pixel, the same value remove_bitmap_anti_fill_points keeps as
      // black ink.
      v = bgra(1, 1, 1, 255);
    } else if (flag == QV_CONVERT_STYLE || (flag == QV_CONVERT_NOTE && isGrayInk(g))) {
      v = bgra(g, g, g, 255);
    } else {
      // Darkness becomes coverage: gray 2 is black at alpha 253, gray 253 is black at alpha 2.
      v = blackWithAlpha(g);
    }
    t[g] = v;
  }
  return t;
}

// These five hold BGRA words for CV_8UC4 matrices; kPixelTables holds the versions for bitmap
// memory.
constexpr ColourTable kNoteTable = makeTable(QV_CONVERT_NOTE);
constexpr ColourTable kBlackMarkTable = makeTable(QV_CONVERT_BLACK_MARK);
constexpr ColourTable kBlueMarkTable = makeTable(QV_CONVERT_BLUE_MARK);
constexpr ColourTable kRedMarkTable = makeTable(QV_CONVERT_RED_MARK);
constexpr ColourTable kStyleTable = makeTable(QV_CONVERT_STYLE);

// Blue and red swapped: the bytes red, green, blue, alpha of a Java bitmap.
constexpr uint32_t swapRedBlue(uint32_t v) {
  // Green and alpha stay in place while the lowest and third bytes trade positions: 0x620000FF
  // becomes 0x62FF0000. Applying it twice gives the first value back, so it converts in both
  // directions.
  return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

constexpr ColourTable swapped(const ColourTable& t) {
  ColourTable s{};
  for (int g = 0; g < 256; ++g) s[g] = swapRedBlue(t[g]);
  return s;
}

// gray_to_pixels uses the convert flag itself as the index, so the order here has to follow the
// numeric values of the flags.
constexpr std::array<ColourTable, 5> kPixelTables = {swapped(kNoteTable), swapped(kBlackMarkTable),
                                                     swapped(kBlueMarkTable), swapped(kRedMarkTable),
                                                     swapped(kStyleTable)};

// The check for one 8-bit channel also guarantees that a pixel value can index a 256-entry table
// without a bounds test.
bool isGrayInput(const cv::Mat& gray) {
  if (!gray.empty() && gray.type() == CV_8UC1) return true;
  LOG(ERROR) << "Input image must be a non-empty grayscale image (CV_8UC1)";
  return false;
}

// out[row][col] = table[in[row][col]], rows split over OpenCV's parallel loop.
cv::Mat mapThroughTable(const cv::Mat& gray, const ColourTable& table) {
  // A rejected input gives an empty matrix, which callers detect with empty().
  if (!isGrayInput(gray)) return cv::Mat();
  // The output is allocated before the loop starts; each worker then writes only its own range of
  // rows, so no locking is needed.
  cv::Mat out(gray.rows, gray.cols, CV_8UC4);
  const int cols = gray.cols;
  cv::parallel_for_(cv::Range(0, gray.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const uint8_t* in = gray.ptr<uint8_t>(r);
      uint32_t* o = out.ptr<uint32_t>(r);
      for (int c = 0; c < cols; ++c) o[c] = table[in[c]];
    }
  });
  return out;
}

// ---- Gray of a four-channel image -------------------------------------------------

// t = 0.299 red + 0.587 green and y = t + 0.114 blue, each rounded to 8 bits,
// then composed over white by alpha.
void fourChannelToGray(const cv::Mat& source, cv::Mat& out, int redChannel, int blueChannel) {
  // The result is built in a separate matrix and assigned at the end, so source and out may be the
  // same object. The caller names the red and blue positions: 2 and 0 for BGRA, 0 and 2 for the
  // RGBA of a bitmap.
  cv::Mat gray(source.rows, source.cols, CV_8UC1);
  for (int r = 0; r < source.rows; ++r) {
    const uint8_t* in = source.ptr<uint8_t>(r);
    uint8_t* o = gray.ptr<uint8_t>(r);
    for (int c = 0; c < source.cols; ++c, in += 4) {
      // The sum is rounded here and again with blue added, so merging the two steps can shift a
      // pixel by one level. Pure red gives 76.245, so t is 76 and y stays 76.
      const uint8_t t = cv::saturate_cast<uint8_t>(in[redChannel] * 0.299f + in[1] * 0.587f);
      const uint8_t y = cv::saturate_cast<uint8_t>(t * 1.0f + in[blueChannel] * 0.114f);
      const float a = in[3] / 255.0f;
      // With alpha 98 a y of 76 becomes 29.2 + 157 = 186. At alpha 0 the result is 255 whatever
      // the colour bytes hold, so transparent areas read as paper.
      o[c] = cv::saturate_cast<uint8_t>(y * a + 255.0f * (1.0f - a));
    }
  }
  out = gray;
}

// The overlay of one pixel: a x fore + (1 - a) x back per colour channel,
// a x 255 + (1 - a) x back alpha.
inline void blendPixel(const uint8_t* fore, const uint8_t* back, uint8_t* result) {
  // Alpha is read before any write and each channel is read before its own result is stored, so
  // result may be the same pixel as fore or back; both overlay functions rely on this. Blue at
  // alpha 98 over opaque white gives (255, 157, 157, 255).
  const double a = fore[3] / 255.0;
  for (int k = 0; k < 3; ++k) result[k] = cv::saturate_cast<uint8_t>(a * fore[k] + (1.0 - a) * back[k]);
  result[3] = cv::saturate_cast<uint8_t>(a * 255.0 + (1.0 - a) * back[3]);
}

// Sizes are not compared because overlay works on the common area. The name appears only in the
// message about the format.
bool overlayInputsValid(const cv::Mat& foreground, const cv::Mat& background, const char* name) {
  if (foreground.empty() || background.empty()) {
    LOG(ERROR) << "foreground or background is empty";
    return false;
  }
  if (foreground.type() != CV_8UC4 || background.type() != CV_8UC4) {
    LOG(ERROR) << name << " only supports CV_8UC4 format";
    return false;
  }
  return true;
}

// Composes over the positions both images hold into `into` (one of the two).
void overlay(const cv::Mat& foreground, const cv::Mat& background, cv::Mat& into) {
  // Images are aligned at their top left corners. Pixels of the target beyond the smaller height
  // or width keep their values.
  const int rows = std::min(foreground.rows, background.rows);
  const int cols = std::min(foreground.cols, background.cols);
#pragma omp parallel for schedule(static)
  // Each pass reads and writes only its own row, which is what allows the rows to run in parallel
  // while working in place.
  for (int r = 0; r < rows; ++r) {
    const uint8_t* f = foreground.ptr<uint8_t>(r);
    const uint8_t* b = background.ptr<uint8_t>(r);
    uint8_t* o = into.ptr<uint8_t>(r);
    for (int c = 0; c < cols; ++c) blendPixel(f + 4 * c, b + 4 * c, o + 4 * c);
  }
}

// Rounds to the nearest multiple of 16, halves upwards, with the top of the range going to full
// white: 7 gives 0, 8 to 23 give 16, 232 to 247 give 240, and 248 upwards gives 255.
ColourTable makeSixteenLevels() {
  ColourTable t{};
  for (int g = 0; g < 256; ++g) {
    if (g < 8) {
      t[g] = 0;
    } else if (g < 248) {
      t[g] = static_cast<uint32_t>(16 * (1 + (g - 8) / 16));
    } else {
      t[g] = 255;
    }
  }
  return t;
}

// ---- Layer images -----------------------------------------------------------------

bool hasPixels(const CIMAGE* image) {
  // The common entry check of the layer functions. It says nothing about depth or widthStep, which
  // callers test themselves where it matters.
  return image != nullptr && image->p != nullptr && image->width > 0 && image->height > 0;
}

// Bytes of one row's pixels and the distance between rows.
size_t rowBytes(const CIMAGE* image) {
  // Depth counts bytes per pixel, except that at 0 one byte covers eight pixels: a width of 16
  // takes 2 bytes at depth 0 and 64 bytes at depth 4.
  return image->depth == 0 ? static_cast<size_t>(image->width) / 8
                           : static_cast<size_t>(image->width) * image->depth;
}

size_t rowStride(const CIMAGE* image) {
  // A widthStep of zero or less means rows packed without padding. Row offsets have to use this
  // value, while rowBytes says how much of a row holds pixels.
  return image->widthStep > 0 ? static_cast<size_t>(image->widthStep) : rowBytes(image);
}

// One byte per pixel, rows that hold a row: the only images the text copies
// write into.
bool isGrayImage(const CIMAGE* image) {
  // A negative widthStep is refused here, although rowStride would read it as packed rows.
  return image->depth == 1 && (image->widthStep == 0 || image->widthStep >= image->width);
}

// ---- Bitmaps ------------------------------------------------------------------------

// The 32-bit pixel with the bytes r, g, b, a in memory order.
constexpr uint32_t rgbaPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // The counterpart of bgra for bitmap memory, with red in the low byte.
  return r | (g << 8) | (b << 16) | (a << 24);
}

// The four fill colours of a cleaning type; null for another type.
const std::array<uint32_t, 4>* fillColours(int type) {
  // The opaque grays that the note table produces for its four kept levels.
  static constexpr std::array<uint32_t, 4> kNote = {rgbaPixel(157, 157, 157, 255), rgbaPixel(158, 158, 158, 255),
                                                    rgbaPixel(201, 201, 201, 255), rgbaPixel(202, 202, 202, 255)};
  // The same four levels as the black mark table writes them, black with alpha 255 - g: 157, 158,
  // 201 and 202 give 98, 97, 54 and 53.
  static constexpr std::array<uint32_t, 4> kMark = {rgbaPixel(0, 0, 0, 98), rgbaPixel(0, 0, 0, 97),
                                                    rgbaPixel(0, 0, 0, 54), rgbaPixel(0, 0, 0, 53)};
  if (type == 0) return &kNote;
  if (type == 1) return &kMark;
  return nullptr;
}

// Whether the pixels can be read as RGBA_8888 rows of info.stride bytes.
bool isReadableRgbaBitmap(const void* pixels, const AndroidBitmapInfo& info, const char* name) {
  if (pixels == nullptr) {
    LOG(ERROR) << name << ": no pixels";
    return false;
  }
  // The product is taken in 64 bits because width * 4 would wrap in 32 bits from a width of
  // 1073741824, and a short stride could then pass.
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888 || info.stride < static_cast<uint64_t>(info.width) * 4) {
    LOG(ERROR) << name << ": not an RGBA_8888 bitmap, format:" << info.format << " width:" << info.width
               << " stride:" << info.stride;
    return false;
  }
  return true;
}

// Visits each 32-bit pixel of a bitmap row by row; stops when `visit` is true.
template <typename Visit>
bool forEachBitmapPixel(void* pixels, const AndroidBitmapInfo& info, Visit visit) {
  // The visitor gets a reference into the bitmap, so it can change pixels as well as read them.
  // The result tells whether it stopped the walk early.
  auto* base = static_cast<uint8_t*>(pixels);
  for (uint32_t y = 0; y < info.height; ++y) {
    // Rows are found by the stride in bytes, not by the width, because a bitmap may pad its rows.
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * info.stride);
    for (uint32_t x = 0; x < info.width; ++x) {
      if (visit(row[x])) return true;
    }
  }
  return false;
}

jobject newArgbBitmap(JNIEnv* env, int width, int height) {
  // The class, method and field handles are globals that have to be set up before the first call;
  // a null one ends in a logged failure.
  if (g_jni_bitmap_class == nullptr || g_jni_bitmap_staticmethod_createbitmap == nullptr ||
      g_jni_bitmap_config_class == nullptr || g_jni_bitmap_config_staticfield_argb_8888 == nullptr) {
    LOG(ERROR) << "Bitmap creation failed!";
    return nullptr;
  }
  jobject config = env->GetStaticObjectField(g_jni_bitmap_config_class, g_jni_bitmap_config_staticfield_argb_8888);
  jobject bitmap = nullptr;
  if (config != nullptr) {
    bitmap = env->CallStaticObjectMethod(g_jni_bitmap_class, g_jni_bitmap_staticmethod_createbitmap,
                                         static_cast<jint>(width), static_cast<jint>(height), config, JNI_TRUE);
  }
  // An exception thrown by createBitmap stays pending, and most JNI calls are not allowed in that
  // state. It is cleared here and reported as a null result instead of surfacing in Java.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    if (bitmap != nullptr) env->DeleteLocalRef(bitmap);
    bitmap = nullptr;
  }
  // Local references are dropped at once and not left until the native method returns, so repeated
  // calls do not fill the local reference table. The returned bitmap is itself a local reference.
  if (config != nullptr) env->DeleteLocalRef(config);
  if (bitmap == nullptr) LOG(ERROR) << "Bitmap creation failed!";
  return bitmap;
}

// A new bitmap of the image's size filled by `fill(rgba view)`; null on failure.
template <typename Fill>
jobject bitmapFromMat(JNIEnv* env, const cv::Mat& bgra, Fill fill) {
  // The shared frame of both mat_to_bitmap functions: check, create, lock, fill, unlock. Only the
  // pixel copy differs between them, and it is passed in as fill.
  if (env == nullptr || bgra.empty()) return nullptr;
  if (bgra.type() != CV_8UC4) {
    LOG(ERROR) << "mat_to_bitmap only supports CV_8UC4 format, type:" << bgra.type();
    return nullptr;
  }
  jobject bitmap = newArgbBitmap(env, bgra.cols, bgra.rows);
  if (bitmap == nullptr) return nullptr;
  AndroidBitmapInfo info{};
  void* pixels = nullptr;
  int result = AndroidBitmap_getInfo(env, bitmap, &info);
  // The lock is tried only after the info call succeeded, so one result code covers both steps and
  // nothing is locked on the failure path below.
  if (result == ANDROID_BITMAP_RESULT_SUCCESS) result = AndroidBitmap_lockPixels(env, bitmap, &pixels);
  if (result != ANDROID_BITMAP_RESULT_SUCCESS) {
    LOG(ERROR) << "AndroidBitmap_lockPixels failed with error code: " << result;
    env->DeleteLocalRef(bitmap);
    return nullptr;
  }
  // A view over the locked pixels, with the bitmap's own stride and no copy. The fill has to write
  // into this buffer; a step that reallocated the matrix would leave the bitmap untouched.
  cv::Mat rgba(bgra.rows, bgra.cols, CV_8UC4, pixels, info.stride);
  fill(rgba);
  // Each successful lock needs its unlock. From here on the view points at memory that may no
  // longer be used.
  AndroidBitmap_unlockPixels(env, bitmap);
  return bitmap;
}

// Encodes with PNG compression level 3; empty when OpenCV refuses.
bool encodePng(const cv::Mat& image, std::vector<uchar>& bytes) {
  try {
    // Empty images are caught before imencode, and an OpenCV exception becomes false, so the
    // caller has a single result to test.
    return !image.empty() && cv::imencode(".png", image, bytes, {cv::IMWRITE_PNG_COMPRESSION, 3});
  } catch (const cv::Exception&) {
    return false;
  }
}

cv::Mat decodePng(const std::string& png, int flags) {
  if (png.empty()) return cv::Mat();
  try {
    // The header borrows the string's bytes without copying them. The cast drops const only to
    // suit the constructor, as imdecode just reads. The length is capped because matrix sizes are
    // int.
    const cv::Mat raw(1, static_cast<int>(std::min<size_t>(png.size(), INT_MAX)), CV_8UC1,
                      const_cast<char*>(png.data()));
    return cv::imdecode(raw, flags);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
}

}  // namespace

// ---- Gray to colour -----------------------------------------------------------

const uint32_t* qv_gray_table(int convertFlag) {
  // The pointer refers to 256 BGRA words in static storage, so it stays valid and is not to be
  // freed. Unknown flags get the note table, as in gray_to_pixels.
  switch (convertFlag) {
    case QV_CONVERT_BLACK_MARK: return kBlackMarkTable.data();
    case QV_CONVERT_BLUE_MARK: return kBlueMarkTable.data();
    case QV_CONVERT_RED_MARK: return kRedMarkTable.data();
    case QV_CONVERT_STYLE: return kStyleTable.data();
    default: return kNoteTable.data();
  }
}

cv::Mat gray_to_bgra_note(const cv::Mat& gray) {
  QV_TIMER timer;
  cv::Mat out = mapThroughTable(gray, kNoteTable);
  if (!out.empty()) LOG(INFO) << "gray_to_bgra_note End.////////// cost time:" << timer.duration();
  return out;
}

cv::Mat gray_to_bgra_note_neon(const cv::Mat& gray) {
  // Gives the same pixels as gray_to_bgra_note; only the grouping of the writes differs.
  QV_TIMER timer;
  if (!isGrayInput(gray)) return cv::Mat();
  cv::Mat out(gray.rows, gray.cols, CV_8UC4);
  const int cols = gray.cols;
  // The largest multiple of 8 within the width: 1003 columns give 1000 in blocks and 3 in the loop
  // that follows them.
  const int blocks = cols / 8 * 8;
  cv::parallel_for_(cv::Range(0, gray.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const uint8_t* in = gray.ptr<uint8_t>(r);
      uint32_t* o = out.ptr<uint32_t>(r);
      int c = 0;
      // Eight lookups, then one 32-byte store of the eight pixels.
      for (; c < blocks; c += 8) {
        uint32_t v[8];
        for (int k = 0; k < 8; ++k) v[k] = kNoteTable[in[c + k]];
        std::memcpy(o + c, v, sizeof v);
      }
      // Finishes the last 0 to 7 columns, which a block store would push past the end of the row.
      for (; c < cols; ++c) o[c] = kNoteTable[in[c]];
    }
  });
  LOG(INFO) << "gray_to_bgra_note_neon End.////////// cost time:" << timer.duration();
  return out;
}

cv::Mat gray_to_bgra_mark(const cv::Mat& gray, int colourType) {
  // colourType has its own numbering, separate from the convert flags: 0 is blue, 1 is red and any
  // other value is black.
  const ColourTable& table = colourType == 0 ? kBlueMarkTable : colourType == 1 ? kRedMarkTable : kBlackMarkTable;
  return mapThroughTable(gray, table);
}

// All entries of the style table have alpha 255, so the result is fully opaque.
cv::Mat gray_to_bgra_style(const cv::Mat& gray) { return mapThroughTable(gray, kStyleTable); }

bool gray_to_pixels(const cv::Mat& gray, uint32_t* pixels, int convertFlag) {
  // Assumes rows packed without padding. For a locked bitmap, pass its stride to the other
  // overload.
  return gray_to_pixels(gray, pixels, convertFlag, static_cast<size_t>(gray.cols) * 4);
}

bool gray_to_pixels(const cv::Mat& gray, uint32_t* pixels, int convertFlag, size_t strideBytes) {
  QV_TIMER timer;
  if (!isGrayInput(gray)) return false;
  // The stride has to be a multiple of 4 because rows are stepped in 32-bit words. The size of the
  // buffer cannot be checked here: the caller has to provide room for all rows at this stride.
  if (pixels == nullptr || strideBytes < static_cast<size_t>(gray.cols) * 4 || strideBytes % 4 != 0) {
    LOG(ERROR) << "gray_to_pixels: no pixels or a stride that holds no row, stride:" << strideBytes;
    return false;
  }
  // Replacing a bad flag keeps the table index below in range, so the call still draws something.
  if (convertFlag < QV_CONVERT_NOTE || convertFlag > QV_CONVERT_STYLE) {
    LOG(WARNING) << "Invalid convert_flag value, use NOTE";
    convertFlag = QV_CONVERT_NOTE;
  }
  // This set has red in the low byte, so the words can go straight into an RGBA_8888 bitmap.
  const ColourTable& table = kPixelTables[convertFlag];
  const size_t strideWords = strideBytes / 4;
  const int rows = gray.rows;
  const int cols = gray.cols;
#pragma omp parallel for schedule(static)
  for (int r = 0; r < rows; ++r) {
    const uint8_t* in = gray.ptr<uint8_t>(r);
    uint32_t* o = pixels + static_cast<size_t>(r) * strideWords;
    for (int c = 0; c < cols; ++c) o[c] = table[in[c]];
  }
  LOG(INFO) << "gray_to_pixels End.////////// cost time:" << timer.duration();
  return true;
}

bool rgba_to_pixels(const cv::Mat& bgra, uint32_t* pixels) {
  // Packed rows again, four bytes for each column.
  return rgba_to_pixels(bgra, pixels, static_cast<size_t>(bgra.cols) * 4);
}

bool rgba_to_pixels(const cv::Mat& bgra, uint32_t* pixels, size_t strideBytes) {
  // The input is in BGRA order; the words written have red first in memory, as an Android bitmap
  // expects. Stride rules are those of gray_to_pixels.
  if (bgra.empty() || bgra.type() != CV_8UC4 || pixels == nullptr ||
      strideBytes < static_cast<size_t>(bgra.cols) * 4 || strideBytes % 4 != 0) {
    LOG(ERROR) << "rgba_to_pixels: needs a CV_8UC4 image and rows that hold a row";
    return false;
  }
  const size_t strideWords = strideBytes / 4;
  const int rows = bgra.rows;
  const int cols = bgra.cols;
#pragma omp parallel for schedule(static)
  for (int r = 0; r < rows; ++r) {
    const uint32_t* in = bgra.ptr<uint32_t>(r);
    uint32_t* o = pixels + static_cast<size_t>(r) * strideWords;
    for (int c = 0; c < cols; ++c) o[c] = swapRedBlue(in[c]);
  }
  return true;
}

// ---- Composition ----------------------------------------------------------------

void overlay_image_fore(cv::Mat& foreground, const cv::Mat& background) {
  QV_TIMER timer;
  if (!overlayInputsValid(foreground, background, "overlay_image_fore")) return;
  // The result replaces the foreground, which also keeps its size. The background is only read.
  overlay(foreground, background, foreground);
  LOG(INFO) << "overlay_image_fore End.////////// cost time:" << timer.duration();
}

void overlay_image_back(const cv::Mat& foreground, cv::Mat& background) {
  QV_TIMER timer;
  if (!overlayInputsValid(foreground, background, "overlay_image_back")) return;
  // The same blend, kept in the background image instead. copy_mat draws its four-channel sources
  // through this function.
  overlay(foreground, background, background);
  LOG(INFO) << "overlay_image_back End.////////// cost time:" << timer.duration();
}

// ---- Type conversions -------------------------------------------------------------

namespace {

// 16-bit and float images scaled to 8 bits (floats hold 0..1); 8-bit images
// as they are. False for any other depth.
bool eightBitView(const cv::Mat& source, cv::Mat& eight) {
  // For 8-bit input the view shares the source's pixels, so writing to it would change the source.
  // The other two cases allocate a new buffer.
  switch (source.depth()) {
    case CV_8U: eight = source; return true;
    // 32768 becomes 128. The top value 65535 rounds to 256 and is held at 255 by the saturating
    // conversion.
    case CV_16U: source.convertTo(eight, CV_8U, 1.0 / 256); return true;
    case CV_32F: source.convertTo(eight, CV_8U, 255.0); return true;
    default: return false;
  }
}

}  // namespace

void mat_to_graymat(const cv::Mat& source, cv::Mat& out) {
  // An empty source returns with out untouched, so callers pass in an empty matrix and test it
  // afterwards.
  if (source.empty()) {
    LOG(ERROR) << "origin_image_mat empty";
    return;
  }
  try {
    cv::Mat eight;
    const int channels = source.channels();
    if (source.type() == CV_8UC4) {
      // Four channels are taken as BGRA, and alpha counts: transparent pixels become 255, which
      // cvtColor to gray would not do.
      fourChannelToGray(source, out, 2, 0);
    } else if (source.type() == CV_8UC2) {
      // The two-byte pixels of an RGB_565 bitmap.
      cv::cvtColor(source, eight, cv::COLOR_BGR5652BGR);
      cv::cvtColor(eight, out, cv::COLOR_BGR2GRAY);
    } else if ((channels == 1 || channels == 3) && eightBitView(source, eight)) {
      if (channels == 1) {
        // An 8-bit view still shares the source's buffer and has to be cloned so that out owns its
        // pixels. A converted view already has its own buffer.
        out = eight.data == source.data ? source.clone() : eight;
      } else {
        cv::cvtColor(eight, out, cv::COLOR_BGR2GRAY);
      }
    } else {
      LOG(WARNING) << "mat_to_graymat hit default branch, origin_image_mat.type(): " << source.type();
      // convertTo changes the depth but not the number of channels, so on this path out has as
      // many channels as the source.
      source.convertTo(out, CV_8U);
    }
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "mat_to_graymat failed: " << e.what();
  }
}

void mat_to_argbmat(const cv::Mat& source, cv::Mat& out) {
  if (source.empty()) {
    LOG(ERROR) << "origin_image_mat empty";
    return;
  }
  try {
    cv::Mat eight;
    const int channels = source.channels();
    if (source.type() == CV_8UC2) {
      cv::cvtColor(source, out, cv::COLOR_BGR5652BGRA);
    } else if ((channels == 1 || channels == 3) && eightBitView(source, eight)) {
      // OpenCV sets the added alpha channel to 255, so images without alpha come out opaque.
      cv::cvtColor(eight, out, channels == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    } else {
      // A CV_8UC4 source arrives here, and the conversion is then a plain copy that keeps its
      // alpha.
      source.convertTo(out, CV_8U);
    }
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "mat_to_argbmat failed: " << e.what();
  }
}

// ---- Gray-level utilities ------------------------------------------------------------

bool retain_specific_color(const cv::Mat& source, cv::Mat& out, uint8_t value) {
  if (source.empty()) {
    LOG(ERROR) << "gray_image_mat empty";
    return false;
  }
  // 255 is the value used to blank the output, so a search for it could not be told from the
  // background. The output is left as it was.
  if (value == 255) return false;
  if (source.type() != CV_8UC1 || out.type() != CV_8UC1 || out.size() != source.size()) {
    LOG(ERROR) << "retain_specific_color needs a gray source and a gray output of its size";
    return false;
  }
  // Wipes the output before the source is read, so the two must not share pixels. The caller
  // allocates out, and its type and size were checked above.
  out.setTo(255);
  bool found = false;
  for (int r = 0; r < source.rows; ++r) {
    const uint8_t* in = source.ptr<uint8_t>(r);
    uint8_t* o = out.ptr<uint8_t>(r);
    for (int c = 0; c < source.cols; ++c) {
      if (in[c] == value) {
        o[c] = value;
        found = true;
      }
    }
  }
  // True only if the value occurred at least once; otherwise out is a blank image.
  return found;
}

void extract_and_sort_single_channel(const cv::Mat& source, std::vector<uint8_t>& values) {
  if (source.empty() || source.channels() != 1 || source.depth() != CV_8U) {
    LOG(ERROR) << "gray_image_mat is empty or not single-channel";
    return;
  }
  // One flag for each level replaces a sort: reading the flags in order gives each value once,
  // ascending. Pixels 255, 0, 157, 0 give 0, 157, 255.
  bool seen[256] = {};
  for (int r = 0; r < source.rows; ++r) {
    const uint8_t* in = source.ptr<uint8_t>(r);
    for (int c = 0; c < source.cols; ++c) seen[in[c]] = true;
  }
  // Earlier contents are dropped only now, so a rejected input leaves the vector as it was.
  values.clear();
  for (int v = 0; v < 256; ++v) {
    if (seen[v]) values.push_back(static_cast<uint8_t>(v));
  }
}

void gray_to_16_level(cv::Mat& image) {
  // Built on the first call and reused; C++ guarantees that concurrent first calls initialise a
  // local static only once.
  static const cv::Mat lut = [] {
    const ColourTable levels = makeSixteenLevels();
    cv::Mat t(1, 256, CV_8UC1);
    for (int g = 0; g < 256; ++g) t.at<uint8_t>(g) = static_cast<uint8_t>(levels[g]);
    return t;
  }();
  if (image.empty() || image.depth() != CV_8U) {
    LOG(ERROR) << "gray_to_16_level needs an 8-bit image";
    return;
  }
  // A one-channel table is applied to each channel alike, so with a four-channel image the alpha
  // bytes are rounded to these levels too.
  cv::LUT(image, lut, image);
}

// ---- Java bitmaps -----------------------------------------------------------------------

bool bitmap_to_mat(JNIEnv* env, jobject bitmap, cv::Mat& out) {
  BITMAP_PARSER parser(env, bitmap);
  // The parser's info and pixels are used only after process() has succeeded.
  if (!parser.process()) {
    LOG(ERROR) << "bitmap_parser process failed";
    return false;
  }
  const AndroidBitmapInfo& info = parser.info;
  const int width = static_cast<int>(std::min<uint32_t>(info.width, INT_MAX));
  const int height = static_cast<int>(std::min<uint32_t>(info.height, INT_MAX));
  if (info.format == ANDROID_BITMAP_FORMAT_RGBA_8888 && info.stride >= static_cast<uint64_t>(info.width) * 4) {
    LOG(INFO) << "ANDROID_BITMAP_FORMAT_RGBA_8888";
    // The temporary matrix only borrows the bitmap's pixels, so copyTo gives out its own. The
    // bytes are not reordered: the result is RGBA, with red first.
    cv::Mat(height, width, CV_8UC4, parser.pixels, info.stride).copyTo(out);
    return true;
  }
  if (info.format == ANDROID_BITMAP_FORMAT_RGB_565 && info.stride >= static_cast<uint64_t>(info.width) * 2) {
    LOG(INFO) << "ELSE FORMAT";
    // The 16-bit format yields three channels, red first and without alpha, so callers have to
    // expect either channel count.
    cv::cvtColor(cv::Mat(height, width, CV_8UC2, parser.pixels, info.stride), out, cv::COLOR_BGR5652RGB);
    return true;
  }
  LOG(ERROR) << "Bitmap format error";
  return false;
}

jobject mat_to_bitmap(JNIEnv* env, const cv::Mat& bgra) {
  // The view already has the size and type cvtColor needs, so the result goes straight into the
  // bitmap and no new buffer is made.
  return bitmapFromMat(env, bgra, [&](cv::Mat& rgba) { cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA); });
}

jobject mat_to_bitmap_openmp(JNIEnv* env, const cv::Mat& bgra) {
  // Gives the same pixels as mat_to_bitmap, with the red-blue swap done word by word and the rows
  // split over OpenMP.
  return bitmapFromMat(env, bgra, [&](cv::Mat& rgba) {
    const int rows = bgra.rows;
    const int cols = bgra.cols;
#pragma omp parallel for schedule(static)
    for (int r = 0; r < rows; ++r) {
      const uint32_t* in = bgra.ptr<uint32_t>(r);
      uint32_t* o = rgba.ptr<uint32_t>(r);
      for (int c = 0; c < cols; ++c) o[c] = swapRedBlue(in[c]);
    }
  });
}

std::string bitmap_to_gray_pngstring(JNIEnv* env, jobject bitmap) {
  BITMAP_PARSER parser(env, bitmap);
  if (!parser.process()) {
    LOG(ERROR) << "bitmap_parser process failed";
    return std::string();
  }
  const AndroidBitmapInfo& info = parser.info;
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888 || info.stride < static_cast<uint64_t>(info.width) * 4) {
    LOG(ERROR) << "Bitmap 格式非 RGBA_8888 error";
    return std::string();
  }
  const cv::Mat rgba(static_cast<int>(info.height), static_cast<int>(info.width), CV_8UC4, parser.pixels,
                     info.stride);
  cv::Mat gray;
  // Bitmap memory has red at byte 0 and blue at byte 2, the reverse of the BGRA case in
  // mat_to_graymat.
  fourChannelToGray(rgba, gray, 0, 2);
  // The gray image owns its pixels, so the bitmap is released before the slower PNG encoding. The
  // rgba view must not be read after this line.
  parser.unlock();
  return mat_to_pngstring(gray);
}

// ---- PNG strings ------------------------------------------------------------------------------

std::string mat_to_pngstring(const cv::Mat& image) {
  std::vector<uchar> bytes;
  if (!encodePng(image, bytes)) {
    LOG(ERROR) << "Failed to encode image as PNG";
    return std::string();
  }
  // The string is a byte container and can hold zero bytes, so use its size and not a C string
  // length. An empty string means failure.
  return std::string(bytes.begin(), bytes.end());
}

cv::Mat pngstring_to_mat(const std::string& png) {
  // Keeps the channels and depth stored in the PNG, so the result may be gray, BGR or BGRA.
  cv::Mat image = decodePng(png, cv::IMREAD_UNCHANGED);
  if (image.empty()) LOG(ERROR) << "Failed to decode image";
  return image;
}

cv::Mat gray_pngstring_to_mat(const std::string& png) {
  if (png.empty()) {
    LOG(ERROR) << "gray png data is empty";
    return cv::Mat();
  }
  // Asks OpenCV for one 8-bit channel whatever the PNG holds. Alpha is not composed over white
  // here, unlike in mat_to_graymat.
  cv::Mat image = decodePng(png, cv::IMREAD_GRAYSCALE);
  if (image.empty()) LOG(ERROR) << "Failed to decode gray image";
  return image;
}

bool picture_size_fits(cv::Size size) {
  // Both limits are inclusive: sides from 1 to MAX_PICTURE_SIDE pass.
  return size.width >= 1 && size.height >= 1 && size.width <= MAX_PICTURE_SIDE && size.height <= MAX_PICTURE_SIDE;
}

bool page_point_fits(int64_t x, int64_t y) {
  // The range reaches one step further on the negative side, from -(MAX_PICTURE_SIDE + 1) to
  // MAX_PICTURE_SIDE. The 64-bit parameters let callers pass sums that would overflow an int.
  return x >= -MAX_PICTURE_SIDE - 1 && x <= MAX_PICTURE_SIDE && y >= -MAX_PICTURE_SIDE - 1 && y <= MAX_PICTURE_SIDE;
}

std::string image_file_to_gray_pngstring(const std::string& path, cv::Size size) {
  cv::Mat image;
  try {
    // An OpenCV exception is turned into an empty image, so both ways of failing share the check
    // below.
    image = qv_imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    image.release();
  }
  if (image.empty()) {
    LOG(ERROR) << "Failed to read image file: " << path;
    return std::string();
  }
  cv::Mat gray;
  mat_to_graymat(image, gray);
  if (gray.empty()) return std::string();
  // The picture is resized only if both sides are positive; a size such as 0 x 100 keeps the
  // picture as it is.
  if (size.width > 0 && size.height > 0) {
    // The size comes from Java: a picture of it is made only when a picture
    // stroke can hold it.
    if (!picture_size_fits(size)) {
      LOG(ERROR) << "target size out of range: " << size.width << "x" << size.height;
      return std::string();
    }
    cv::Mat resized;
    // The target size is met exactly, without keeping the aspect ratio. INTER_AREA averages the
    // covered source pixels when shrinking, so thin lines fade instead of dropping out.
    cv::resize(gray, resized, size, 0, 0, cv::INTER_AREA);
    gray = resized;
  }
  return mat_to_pngstring(gray);
}

bool gray_pngstring_to_image_file(const std::string& png, const std::string& path) {
  if (png.empty()) {
    LOG(ERROR) << "gray_png_data is empty";
    return false;
  }
  if (path.empty()) {
    LOG(ERROR) << "out_image_path is empty";
    return false;
  }
  // Decoded unchanged so that alpha survives until mat_to_graymat, which composes it over white. A
  // grayscale decode would skip that step.
  const cv::Mat decoded = decodePng(png, cv::IMREAD_UNCHANGED);
  if (decoded.empty()) {
    LOG(ERROR) << "Failed to decode gray_png_data";
    return false;
  }
  cv::Mat gray;
  mat_to_graymat(decoded, gray);
  if (gray.empty()) {
    LOG(ERROR) << "Failed to convert decoded image to gray";
    return false;
  }
  bool written = false;
  try {
    written = qv_imwrite(path, gray, {cv::IMWRITE_PNG_COMPRESSION, 3});
  } catch (const cv::Exception&) {
    written = false;
  }
  if (!written) LOG(ERROR) << "Failed to write png file: " << path;
  return written;
}

// ---- Bitmap colour tests -------------------------------------------------------------------

bool contains_specific_colors(void* pixels, AndroidBitmapInfo& info, int type) {
  const std::array<uint32_t, 4>* colours = fillColours(type);
  // An unknown type counts as no match, so false does not by itself mean that the bitmap was
  // searched.
  if (colours == nullptr || !isReadableRgbaBitmap(pixels, info, "contains_specific_colors")) return false;
  // Pixels have to match all 32 bits, so blended edge shades do not count. The walk ends at the
  // first match.
  return forEachBitmapPixel(pixels, info, [&](uint32_t& p) {
    return std::find(colours->begin(), colours->end(), p) != colours->end();
  });
}

void remove_bitmap_anti_fill_points(void* pixels, AndroidBitmapInfo& info, int type) {
  const std::array<uint32_t, 4>* colours = fillColours(type);
  if (colours == nullptr || !isReadableRgbaBitmap(pixels, info, "remove_bitmap_anti_fill_points")) return;
  // The two ink pixels that survive whatever the type: the table values for gray 0 and 1, and for
  // gray 254.
  constexpr uint32_t kBlackInk = rgbaPixel(1, 1, 1, 255);
  constexpr uint32_t kWhiteInk = rgbaPixel(254, 254, 254, 255);
  forEachBitmapPixel(pixels, info, [&](uint32_t& p) {
    // Any other pixel becomes fully transparent, in place. For type 0, gray 157 at alpha 255
    // stays, while black at alpha 155 is cleared.
    if (p != kBlackInk && p != kWhiteInk && std::find(colours->begin(), colours->end(), p) == colours->end()) p = 0;
    // Returning false keeps the walk going to the last pixel.
    return false;
  });
}

// ---- Layer tests -----------------------------------------------------------------------------------

bool is_point_in_rect(CIMAGE* image, CIMAGESIZE size, cv::Rect rect) {
  // Tells whether a widened rectangle holds any pixel of 254 or above, that is, one without dark
  // ink. A missing or unsuitable image gives false, the opposite of is_rect_corners_erased.
  if (!hasPixels(image) || image->depth != 1) return false;
  const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(rect.y) - 2, 0);
  // The search covers 2 rows before the rectangle and 4 after it, clipped to size: y = 10 with
  // height 5 scans rows 8 to 18. Sums are in 64 bits so that extreme coordinates do not wrap.
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(rect.y) + rect.height + 4, size.height);
  const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(rect.x) - 2, 0);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(rect.x) + rect.width + 4, size.width);
  const size_t stride = rowStride(image);
  for (int64_t y = y0; y < y1; ++y) {
    // Positions inside size but beyond the stored image count as blank, and testing this first
    // keeps the row pointer within the buffer.
    if (y >= image->height) return true;
    const uint8_t* row = image->p + static_cast<size_t>(y) * stride;
    for (int64_t x = x0; x < x1; ++x) {
      if (x >= image->width || row[x] >= 254) return true;
    }
  }
  return false;
}

bool is_rect_corners_erased(CIMAGE* image, CIMAGESIZE size, cv::Rect rect) {
  // With no usable image there is no ink to find, so the corners count as erased.
  if (!hasPixels(image) || image->depth != 1) return true;
  // The far corners lie at x + width and y + height, one step past the last column and row of the
  // rectangle.
  const int64_t xs[2] = {rect.x, static_cast<int64_t>(rect.x) + rect.width};
  const int64_t ys[2] = {rect.y, static_cast<int64_t>(rect.y) + rect.height};
  const size_t stride = rowStride(image);
  for (int64_t yy : ys) {
    for (int64_t xx : xs) {
      // Corners outside the page move to its nearest edge: x = -5 becomes 0. The inner max keeps
      // the upper bound from falling below 0 for an empty size, since std::clamp needs ordered
      // bounds.
      const int64_t x = std::clamp<int64_t>(xx, 0, std::max(size.width - 1, 0));
      const int64_t y = std::clamp<int64_t>(yy, 0, std::max(size.height - 1, 0));
      // A corner beyond the stored image cannot hold ink, so it does not speak against the result.
      if (x >= image->width || y >= image->height) continue;
      if (image->p[static_cast<size_t>(y) * stride + x] < 254) return false;
    }
  }
  return true;
}

int check_bitmap_size_by_rotation(AndroidBitmapInfo& info, int rotation, const std::string& machineName) {
  // The expected size depends on both rotation and machine. The result is 0 when both sides match
  // exactly and 62 otherwise.
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  if (info.width == static_cast<uint32_t>(size.width) && info.height == static_cast<uint32_t>(size.height)) return 0;
  LOG(ERROR) << "bitmap size error. rotation type:" << rotation << " bitmap width:" << info.width
             << " bitmap height:" << info.height << "cimagesize width:" << size.width
             << " cimagesize height:" << size.height;
  return 62;
}

void warp_affine(const cv::Mat& in, cv::Mat& out, float angle) {
  // Exactly zero skips the resampling and returns an independent copy, so the pixels stay bit for
  // bit the same.
  if (angle == 0.0f) {
    out = in.clone();
    return;
  }
  if (in.empty()) {
    LOG(ERROR) << "warp_affine: !input_mat.empty()";
    out.release();
    return;
  }
  try {
    // 1.414 is about the square root of 2, so a square with the longer side fits at any angle. An
    // image of 200 x 100 gets side 282, with 41 columns and 91 rows of padding on each edge.
    const int side = static_cast<int>(std::max(in.rows, in.cols) * 1.414);
    const int padRows = std::max((side - in.rows) / 2, 0);
    const int padCols = std::max((side - in.cols) / 2, 0);
    cv::Mat canvas;
    cv::copyMakeBorder(in, canvas, padRows, padRows, padCols, padCols, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    // OpenCV takes the angle in degrees, positive being counterclockwise. Turning about the centre
    // of the canvas keeps the picture centred for the cut below.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(canvas.cols / 2.0f, canvas.rows / 2.0f), angle, 1.0);
    cv::Mat turned;
    cv::warpAffine(canvas, turned, turn, canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const double radians = angle * CV_PI / 180.0;
    const double s = std::fabs(std::sin(radians));
    const double c = std::fabs(std::cos(radians));
    // The bounding box of the turned picture: 200 x 100 at 30 degrees gives 223 x 186. The limit
    // to the canvas keeps the rectangle valid, as OpenCV throws for one that sticks out.
    const int w = std::min(static_cast<int>(in.cols * c + in.rows * s), turned.cols);
    const int h = std::min(static_cast<int>(in.cols * s + in.rows * c), turned.rows);
    // The clone gives out its own compact buffer; a plain cut would keep the whole padded canvas
    // alive.
    out = turned(cv::Rect((turned.cols - w) / 2, (turned.rows - h) / 2, w, h)).clone();
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "warp_affine failed: " << e.what();
    out.release();
  }
}

// ---- Copies into layer images ------------------------------------------------------------------

bool copy_cimage(CIMAGE* source, CIMAGE* destination, int key) {
  if (!hasPixels(source) || !hasPixels(destination) || source->width != destination->width ||
      source->height != destination->height || source->depth != destination->depth) {
    return false;
  }
  // The two strides may differ, so rows are copied one at a time and padding bytes are left alone.
  const size_t bytes = rowBytes(source);
  const size_t srcStride = rowStride(source);
  const size_t dstStride = rowStride(destination);
  for (int y = 0; y < source->height; ++y) {
    const uint8_t* in = source->p + static_cast<size_t>(y) * srcStride;
    uint8_t* out = destination->p + static_cast<size_t>(y) * dstStride;
    // A negative key means a plain copy. Otherwise bytes equal to the key leave the destination as
    // it is. The test is made for each byte, so in an image of several bytes per pixel the
    // channels are judged separately.
    if (key < 0) {
      std::memcpy(out, in, bytes);
      continue;
    }
    for (size_t x = 0; x < bytes; ++x) {
      if (in[x] != key) out[x] = in[x];
    }
  }
  return true;
}

bool copy_mat_to_cimage(const cv::Mat& image, CIMAGE* destination, int /*key*/) {
  if (image.empty() || image.type() != CV_8UC1 || !hasPixels(destination) || destination->depth != 1 ||
      image.cols != destination->width || image.rows != destination->height) {
    return false;
  }
  const size_t stride = rowStride(destination);
  for (int y = 0; y < image.rows; ++y) {
    // Whole rows are copied, blank pixels included, so the layer's old content is replaced. Going
    // row by row allows for different padding on the two sides.
    std::memcpy(destination->p + static_cast<size_t>(y) * stride, image.ptr<uint8_t>(y), image.cols);
  }
  return true;
}

bool copy_textpointer_to_cimage(unsigned char* buffer, int width, int height, int left, int top, int right,
                                int bottom, CIMAGE* destination, int key) {
  // The buffer has to hold width * height bytes in packed rows, and its size has to equal the
  // layer's. Values are inverted on the way, so a buffer value of 0 becomes paper, 255.
  if (buffer == nullptr || !hasPixels(destination) || !isGrayImage(destination) || width != destination->width ||
      height != destination->height) {
    return false;
  }
  const size_t stride = rowStride(destination);
  // Without a key the box is ignored: the whole layer is overwritten and the buffer stays
  // unchanged.
  if (key < 0) {
    for (int y = 0; y < height; ++y) {
      const unsigned char* in = buffer + static_cast<size_t>(y) * width;
      unsigned char* out = destination->p + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) out[x] = static_cast<unsigned char>(255 - in[x]);
    }
    return true;
  }
  // Bounds in 64 bits: boxes near the integer limits clip instead of wrapping.
  const int64_t margin = 10;
  // The box grows by 10 pixels on each side and is then clipped: left 5 and right 50 in a width of
  // 40 cover columns 0 to 39. Both ends are inclusive.
  const int y0 = static_cast<int>(std::max<int64_t>(top - margin, 0));
  const int y1 = static_cast<int>(std::min<int64_t>(bottom + margin, height - 1));
  const int x0 = static_cast<int>(std::max<int64_t>(left - margin, 0));
  const int x1 = static_cast<int>(std::min<int64_t>(right + margin, width - 1));
  // A box that misses the image even with its margin is reported as false, with nothing written.
  if (x0 > x1 || y0 > y1) return false;
  for (int y = y0; y <= y1; ++y) {
    unsigned char* in = buffer + static_cast<size_t>(y) * width;
    unsigned char* out = destination->p + static_cast<size_t>(y) * stride;
    for (int x = x0; x <= x1; ++x) {
      // The inverted value is also stored back in the buffer, so a second call over the same box
      // would turn it back. The path without a key does not do this.
      in[x] = static_cast<unsigned char>(255 - in[x]);
      if (in[x] != key) out[x] = in[x];
    }
  }
  return true;
}

bool copy_textbox_pointer_to_cimage(const cv::Mat& gray, int left, int top, int right, int bottom,
                                    CIMAGE* destination, int key) {
  if (!hasPixels(destination) || !isGrayImage(destination) || gray.empty() || gray.type() != CV_8UC1) {
    return false;
  }
  // A negative position cuts that many columns off the source. Widening before the negation
  // matters because the smallest int has no positive counterpart.
  const int64_t srcX = left < 0 ? -static_cast<int64_t>(left) : 0;
  const int64_t srcY = top < 0 ? -static_cast<int64_t>(top) : 0;
  // A source that lies wholly above or to the left of the layer counts as done, while an empty
  // area further down returns false.
  if (srcX >= gray.cols || srcY >= gray.rows) return true;
  const int64_t dstX = std::max(left, 0);
  const int64_t dstY = std::max(top, 0);
  // The smallest of three limits: the box, the layer and the source. With left -3, right 20, a
  // source of 40 columns and a layer of 100, columns 3 to 22 of the source land on 0 to 19.
  const int64_t width = std::min(std::min<int64_t>(right, destination->width - 1) - dstX, gray.cols - srcX);
  const int64_t height = std::min(std::min<int64_t>(bottom, destination->height - 1) - dstY, gray.rows - srcY);
  if (width <= 0 || height <= 0) return false;
  const size_t stride = rowStride(destination);
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* in = gray.ptr<uint8_t>(static_cast<int>(srcY + r)) + srcX;
    uint8_t* out = destination->p + static_cast<size_t>(dstY + r) * stride + dstX;
    for (int64_t c = 0; c < width; ++c) {
      // Skips the background value. A negative key equals no byte, so everything is copied then.
      if (in[c] != key) out[c] = in[c];
    }
  }
  return true;
}

bool copy_mat(const cv::Mat& source, cv::Mat& destination, cv::Rect rect) {
  if (source.empty() || destination.empty() || rect.width <= 0 || rect.height <= 0) {
    LOG(ERROR) << "Invalid input.";
    return false;
  }
  // The part of the rectangle on the destination, and where it lies in the
  // source; both are also held to the source's own size.
  const int64_t x0 = std::max<int64_t>(rect.x, 0);
  const int64_t y0 = std::max<int64_t>(rect.y, 0);
  // Example: a rectangle at x = -10 of width 50, a source 30 wide and a destination 100 wide give
  // x0 = 0 and x1 = 20. Source columns 10 to 29 then land on 0 to 19.
  const int64_t x1 = std::min<int64_t>({static_cast<int64_t>(rect.x) + rect.width, destination.cols,
                                        static_cast<int64_t>(rect.x) + source.cols});
  const int64_t y1 = std::min<int64_t>({static_cast<int64_t>(rect.y) + rect.height, destination.rows,
                                        static_cast<int64_t>(rect.y) + source.rows});
  // A rectangle wholly off the destination is not an error; there is just nothing to draw.
  if (x1 <= x0 || y1 <= y0) return true;
  const cv::Rect clip(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                      static_cast<int>(y1 - y0));
  const cv::Rect from(static_cast<int>(x0 - rect.x), static_cast<int>(y0 - rect.y), clip.width, clip.height);
  if (source.type() == CV_8UC4) {
    cv::Mat canvas;
    // If source, rectangle and destination coincide, the source serves as the canvas without a
    // copy. It is only read by the overlay.
    const bool whole = rect == cv::Rect(0, 0, source.cols, source.rows) && destination.size() == source.size();
    if (whole) {
      canvas = source;
    } else {
      // The canvas starts fully transparent, so the overlay leaves the destination unchanged
      // outside the clipped area.
      canvas = cv::Mat::zeros(destination.rows, destination.cols, CV_8UC4);
      source(from).copyTo(canvas(clip));
    }
    if (destination.type() == CV_8UC3) {
      cv::Mat four;
      cv::cvtColor(destination, four, cv::COLOR_BGR2BGRA);
      // The caller's matrix becomes four-channel with a new buffer. Other matrices that shared the
      // old buffer do not see the drawing.
      destination = four;
    } else if (destination.type() == CV_8UC1) {
      cv::Mat four;
      cv::cvtColor(destination, four, cv::COLOR_GRAY2BGRA);
      destination = four;
    } else if (destination.type() != CV_8UC4) {
      LOG(ERROR) << "unexpected mat type";
      return false;
    }
    overlay_image_back(canvas, destination);
    return true;
  }
  if (source.type() == CV_8UC1) {
    const int channels = destination.channels();
    // A gray source keeps the destination's format and writes into its existing buffer, unlike the
    // four-channel case above.
    if (destination.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
      LOG(ERROR) << "unexpected mat type";
      return false;
    }
    for (int r = 0; r < clip.height; ++r) {
      const uint8_t* in = source.ptr<uint8_t>(from.y + r) + from.x;
      uint8_t* out = destination.ptr<uint8_t>(clip.y + r) + static_cast<size_t>(clip.x) * channels;
      for (int c = 0; c < clip.width; ++c, out += channels) {
        const uint8_t v = in[c];
        // 255 is paper and leaves the destination pixel as it is; any other level overwrites it
        // without blending.
        if (v == 255) continue;
        out[0] = v;
        if (channels >= 3) out[1] = out[2] = v;
        // Makes the drawn pixel opaque, even where the destination was transparent.
        if (channels == 4) out[3] = 255;
      }
    }
    return true;
  }
  LOG(ERROR) << "unsupport mat type";
  return false;
}

bool copy_four_channel_mat(const cv::Mat& source, cv::Mat& destination) {
  if (source.empty()) {
    LOG(ERROR) << "src_mat empty";
    return false;
  }
  if (destination.empty()) {
    LOG(ERROR) << "dst_mat empty";
    return false;
  }
  if (source.rows != destination.rows || source.cols != destination.cols) {
    LOG(ERROR) << "diff row or col";
    LOG(ERROR) << "src_mat row:" << source.rows << " col:" << source.cols;
    LOG(ERROR) << "dst_mat row:" << destination.rows << " col:" << destination.cols;
    return false;
  }
  if (source.type() != CV_8UC4 || destination.type() != CV_8UC4) {
    LOG(ERROR) << "unsupport mat type";
    return false;
  }
  for (int r = 0; r < source.rows; ++r) {
    const uint32_t* in = source.ptr<uint32_t>(r);
    uint32_t* out = destination.ptr<uint32_t>(r);
    for (int c = 0; c < source.cols; ++c) {
      // The top byte of a BGRA or RGBA word is alpha. Any alpha above 0 replaces the whole pixel
      // without blending, so even alpha 1 overwrites an opaque one.
      if ((in[c] >> 24) != 0) out[c] = in[c];
    }
  }
  return true;
}

namespace {

// The anti-aliasing pass works on blocks of 16 pixels: the image is placed
// in the top left of a zeroed canvas of whole blocks and cut out again.
cv::Mat smallMatAntiAliasing(bool passThrough, cv::Rect rect, const cv::Mat& image, int flag, int type,
                             const char* name) {
  // Returns the same image with shared pixels, before any check and without cutting it to the
  // rectangle.
  if (passThrough) return image;
  if (image.empty() || image.type() != type) {
    LOG(ERROR) << name << ": unsupported image type " << image.type();
    return cv::Mat();
  }
  // The upper limit leaves room for the + 15 below, which would otherwise overflow an int.
  if (rect.width <= 0 || rect.height <= 0 || rect.width > INT_MAX - 15 || rect.height > INT_MAX - 15) {
    LOG(ERROR) << name << ": empty rect " << rect.width << "x" << rect.height;
    return cv::Mat();
  }
  // Only the size of the rectangle matters here, not its position. Where the image is smaller, the
  // rest of the canvas stays zero.
  const int width = std::min(rect.width, image.cols);
  const int height = std::min(rect.height, image.rows);
  // Rounds each side up to a multiple of 16: 100 becomes 112, and 96 stays 96. Rows come first in
  // this call.
  cv::Mat canvas = cv::Mat::zeros((rect.height + 15) / 16 * 16, (rect.width + 15) / 16 * 16, type);
  image(cv::Rect(0, 0, width, height)).copyTo(canvas(cv::Rect(0, 0, width, height)));
  // The pass takes a pointer to this flag, which therefore has to outlive the call; it stays false
  // throughout.
  const bool noStop = false;
  cv::Mat result = rgbaGrayImageAntialisingOnlyChangeApha(canvas, false, flag == 0, &noStop);
  // The size is checked before the cut, because a rectangle reaching outside the matrix would make
  // OpenCV throw.
  if (result.empty() || result.cols < rect.width || result.rows < rect.height) {
    LOG(ERROR) << name << ": anti-aliasing gave no image";
    return cv::Mat();
  }
  // The result has the rectangle's size, even where the image was smaller, and the clone lets the
  // padded canvas go.
  return result(cv::Rect(0, 0, rect.width, rect.height)).clone();
}

}  // namespace

cv::Mat small_one_channel_mat_anti_aliasing(bool passThrough, cv::Rect rect, const cv::Mat& image, int flag) {
  return smallMatAntiAliasing(passThrough, rect, image, flag, CV_8UC1, "small_one_channel_mat_anti_aliasing");
}

cv::Mat small_four_channel_mat_anti_aliasing(bool passThrough, cv::Rect rect, const cv::Mat& image, int flag) {
  return smallMatAntiAliasing(passThrough, rect, image, flag, CV_8UC4, "small_four_channel_mat_anti_aliasing");
}
