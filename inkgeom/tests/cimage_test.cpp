/*
 * Checks the CIMAGE functions: creation and destruction with their live count, the setters, the
 * bit count in packed images, the masked block copy and the views to and from cv::Mat. Images made
 * by the create functions are owned by an ImagePtr, while those built in place borrow pixels from
 * a local array, vector or cv::Mat that must outlive them. The creation and setter tests run in a
 * fixture that resets the global flag, the count and the captured Android log. The copy tests
 * compare with a plain byte-by-byte merge or with values worked out by hand.
 */
#include "draw_line/cimage.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/ulog.h"

namespace {

using testsupport::androidLogCount;
using testsupport::FileLogCapture;

// Hands images back through kelvoDestroyImage, so that the live count is lowered while the flag is
// set. std::unique_ptr does not call a deleter for null, and a CIMAGE built on the stack must not
// be put in an ImagePtr.
struct ImageDeleter {
  void operator()(CIMAGE* image) const { kelvoDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<CIMAGE, ImageDeleter>;

// The captured Android-log lines that contain needle.
std::vector<platform::LogLine> androidLines(const std::string& needle) {
  std::vector<platform::LogLine> found;
  for (const auto& line : platform::logCapturedLines()) {
    if (line.text.find(needle) != std::string::npos) found.push_back(line);
  }
  // The lines keep their priority, which a mere count would lose; the log level checks depend on
  // it.
  return found;
}

// The flag and the count are globals and the tests compare exact values, so both start from 0 each
// time. Images held by a test body are destroyed before TearDown, while the capture still runs and
// the flag still has the value the test gave it.
class CimageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::logSetEcho(false);
    platform::logCaptureBegin();
    g_logCimageOpFlag = 0;
    numOfCimages = 0;
  }
  void TearDown() override {
    platform::logCaptureEnd();
    g_logCimageOpFlag = 0;
  }
};

// ---- Constructors ----------------------------------------------------------

TEST_F(CimageTest, CreateImageSetsFieldsForEveryDepth) {
  struct Case {
    int width, height, depth;
  };
  // The step is width times depth with no padding: 7 pixels of depth 4 give 28, and 1 x 1 x 1
  // gives 1.
  const Case cases[] = {{100, 50, 1}, {100, 50, 3}, {7, 3, 4}, {1, 1, 1}};
  for (const auto& c : cases) {
    ImagePtr image(kelvoCreateImage(c.width, c.height, c.depth));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->depth, c.depth);
    EXPECT_EQ(image->widthStep, c.width * c.depth);
    ASSERT_NE(image->p, nullptr);
    // The whole buffer is writable.
    std::memset(image->p, 7, static_cast<size_t>(c.width * c.height * c.depth));
  }
}

TEST_F(CimageTest, CreateImageWithValueFillsEveryByte) {
  ImagePtr image(kelvoCreateImage(100, 50, 3, 255));
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->p, nullptr);
  EXPECT_EQ(image->widthStep, 300);
  int whites = 0;
  for (int i = 0; i < 15000; ++i) whites += image->p[i] == 255;
  EXPECT_EQ(whites, 15000);

  ImagePtr named(createImage("myCaller", 10, 4, 1, 9));
  ASSERT_NE(named, nullptr);
  ASSERT_NE(named->p, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(named->p[i], 9) << i;
}

TEST_F(CimageTest, CountingOnlyWhileFlagIsSet) {
  ImagePtr a(kelvoCreateImage(8, 8, 1));
  EXPECT_EQ(numOfCimages.load(), 0);
  EXPECT_EQ(androidLogCount("malloc succed"), 0);

  // Image a was made while the flag was 0 and is never counted, so b becomes number 1 and c number
  // 2. The logged number is the count after the new image has been added.
  g_logCimageOpFlag = 1;
  ImagePtr b(kelvoCreateImage(8, 8, 1));
  EXPECT_EQ(numOfCimages.load(), 1);
  EXPECT_EQ(androidLogCount(" kelvoCreateImage,malloc succed image p!=NULL 1.width is 8.height is 8"), 1);
  ImagePtr c(createImage("drawSomething", 16, 2, 1));
  EXPECT_EQ(numOfCimages.load(), 2);
  EXPECT_EQ(androidLogCount("func drawSomething createImage,malloc succed image p!=NULL 2.width is 16.height is 2"), 1);

  b.reset();
  EXPECT_EQ(numOfCimages.load(), 1);
  EXPECT_EQ(androidLogCount(" kelvoDestroyImage  succed 1"), 1);

  // Destruction also looks at the flag as it is now, not as it was at creation: c was counted, but
  // freeing it leaves the count at 1. The flag must stay the same over an image's life for the
  // count to balance.
  g_logCimageOpFlag = 0;
  c.reset();
  EXPECT_EQ(numOfCimages.load(), 1);
  EXPECT_EQ(androidLogCount("kelvoDestroyImage"), 1);
}

TEST_F(CimageTest, SeventeenthLiveImageIsLoggedAtErrorLevel) {
  g_logCimageOpFlag = 1;
  std::vector<ImagePtr> images;
  // The text is the same for each image; going above 16 live images raises the priority from info
  // to error.
  for (int i = 0; i < 17; ++i) images.emplace_back(kelvoCreateImage(4, 4, 1));
  EXPECT_EQ(numOfCimages.load(), 17);
  auto sixteenth = androidLines("p!=NULL 16.width is 4");
  auto seventeenth = androidLines("p!=NULL 17.width is 4");
  ASSERT_EQ(sixteenth.size(), 1u);
  ASSERT_EQ(seventeenth.size(), 1u);
  EXPECT_EQ(sixteenth[0].priority, ULOG_INFO);
  EXPECT_EQ(seventeenth[0].priority, ULOG_ERROR);
}

TEST_F(CimageTest, SidesOutsideTheRecordGetNoPixels) {
  struct Case {
    int width, height;
  };
  // The sides are stored as int16_t, so 32768 is the first value too large. The struct is still
  // returned, without pixels, so callers have to test p as well as the image pointer.
  const Case cases[] = {{-1, 10}, {10, -4}, {40000, 2}, {2, 32768}};
  for (const auto& c : cases) {
    ImagePtr image(kelvoCreateImage(c.width, c.height, 1));
    ASSERT_NE(image, nullptr) << c.width << " x " << c.height;
    EXPECT_EQ(image->p, nullptr) << c.width << " x " << c.height;
  }
  EXPECT_EQ(androidLogCount(" kelvoCreateImage, error fail to malloc image p==NULL"), 4);
}

TEST_F(CimageTest, FillOfImageWithoutPixelsIsLogged) {
  // The fill is attempted even though no pixels were allocated, and it is the setter that logs the
  // refusal.
  ImagePtr image(kelvoCreateImage(-5, 5, 1, 0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->p, nullptr);
  EXPECT_EQ(androidLogCount("setCimageValue  image!=NULL  ||  image->p==NULL  !"), 1);
}

TEST_F(CimageTest, PackedImageHoldsWidthOverEightBytesARow) {
  ImagePtr image(kelvoCreate1bitPerPixImage(64, 10));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 10);
  EXPECT_EQ(image->depth, 0);
  ASSERT_NE(image->p, nullptr);
  // 64 / 8 = 8 bytes a row, times 10 rows, makes 80. Depth 0 marks the packed format.
  std::memset(image->p, 0xff, 80);
  // Counted whatever the flag says.
  EXPECT_EQ(numOfCimages.load(), 1);
  auto lines = androidLines(" kelvoCreateImage, malloc succed 1");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ULOG_INFO);
}

TEST_F(CimageTest, PackedImageWidthNotMultipleOfEightHasNoPixels) {
  // 12 % 8 is 4, so the last byte of a row would be partly used. The sizes are still recorded, but
  // there are no pixels and the image is not counted.
  ImagePtr image(kelvoCreate1bitPerPixImage(12, 4));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 12);
  EXPECT_EQ(image->height, 4);
  EXPECT_EQ(image->depth, 0);
  EXPECT_EQ(image->p, nullptr);
  auto lines = androidLines("kelvoCreate1bitPerPixImage , please set width%8==0 ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ULOG_ERROR);
  EXPECT_EQ(numOfCimages.load(), 0);
}

TEST_F(CimageTest, DestroyOfNullIsHarmless) {
  g_logCimageOpFlag = 1;
  kelvoDestroyImage(nullptr);
  EXPECT_EQ(numOfCimages.load(), 0);
  EXPECT_EQ(androidLogCount("kelvoDestroyImage"), 0);
}

// ---- Setters ---------------------------------------------------------------

TEST_F(CimageTest, SetCimageValueFillsAndRefusesMissingPixels) {
  ImagePtr image(kelvoCreateImage(5, 3, 4, 1));
  setCimageValue(image.get(), 200);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(image->p[i], 200) << i;

  setCimageValue(nullptr, 1);
  // The brace order is width, height, widthStep, p, depth, here and in the other lists.
  CIMAGE empty{4, 4, 4, nullptr, 1};
  setCimageValue(&empty, 1);
  EXPECT_EQ(androidLogCount("setCimageValue  image!=NULL  ||  image->p==NULL  !"), 2);

  // A packed image is left as it is.
  ImagePtr packed(kelvoCreate1bitPerPixImage(8, 2));
  // 8 x 2 pixels packed are one byte a row, so these two bytes are the whole image.
  packed->p[0] = 0x11;
  packed->p[1] = 0x22;
  setCimageValue(packed.get(), 0xff);
  EXPECT_EQ(packed->p[0], 0x11);
  EXPECT_EQ(packed->p[1], 0x22);
}

TEST_F(CimageTest, SetCimageDataOverwritesTheFields) {
  unsigned char pixels[12] = {};
  CIMAGE image{1, 1, 1, nullptr, 3};
  // The image takes over the pointer without copying, so the pixels still belong to the caller and
  // must not be freed through the image.
  setCimageData(&image, pixels, 4, 3, 4, 1);
  EXPECT_EQ(image.p, pixels);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.widthStep, 4);
  EXPECT_EQ(image.depth, 1);
  setCimageData(nullptr, pixels, 4, 3, 4, 1);
  EXPECT_EQ(androidLogCount("setCimageData, NULL "), 1);
}

TEST(CimageAllocTest, UmemsetReturnsThePointer) {
  void* p = umalloc(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(umemset(p, 3, 10), p);
  EXPECT_EQ(static_cast<unsigned char*>(p)[9], 3);
  ufree(p);
}

// ---- countAreaPixesNum -----------------------------------------------------

TEST(CountAreaPixesNumTest, CountsBitsInsideBlocks) {
  // 16 x 4 packed image; byte (y * 16 + x) / 8.
  unsigned char pixels[8] = {0x01, 0x80, 0xff, 0x00, 0x0f, 0xf0, 0x03, 0x00};
  CIMAGE image{16, 4, 2, pixels, 0};
  struct Case {
    int row, column, height, width, expected;
  };
  // Row and column count blocks, not pixels: the block starts at pixel row * height, column *
  // width. For {1, 1, 2, 8} that is row 2, column 8, so bytes 5 and 7 are read, holding 4 + 0 set
  // bits. Within a byte the leftmost pixel is the lowest bit.
  const Case cases[] = {
      {0, 0, 1, 8, 1},    // byte 0
      {0, 1, 1, 8, 1},    // byte 1
      {0, 0, 4, 16, 20},  // every byte
      {1, 0, 1, 8, 8},    // byte 2
      {0, 0, 1, 1, 1},    // pixel 0 is bit 0 of byte 0
      {0, 7, 1, 1, 0},    // pixel 7 of row 0 is bit 7 of byte 0
      {0, 15, 1, 1, 1},   // pixel 15 is bit 7 of byte 1
      {1, 1, 2, 8, 4},    // rows 2..3, columns 8..15: bytes 5 and 7
      {3, 0, 1, 4, 2},    // row 3, columns 0..3: low bits of byte 6
      {0, 0, 0, 8, 0},    // empty block
      {0, 0, 1, 0, 0},
      {4, 0, 1, 8, 0},    // below the image
      {1, 1, 4, 16, 0},   // right of and below the image: clipped away
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countAreaPixesNum(&image, c.row, c.column, c.height, c.width), c.expected)
        << c.row << "," << c.column << "," << c.height << "," << c.width;
  }
  EXPECT_EQ(countAreaPixesNum(nullptr, 0, 0, 1, 8), 0);
}

// ---- copyCimage ------------------------------------------------------------

// The merge the copy is meant to perform, byte by byte over the region.
void referenceMerge(const std::vector<unsigned char>& src, std::vector<unsigned char>& dst, int width,
                    const URegion& sr, const URegion& dr, unsigned char value) {
  for (int r = 0; r < sr.height; ++r) {
    for (int c = 0; c < sr.width; ++c) {
      // One width serves as the row step of both buffers, so source and destination must be
      // equally wide. The size comes from sr; dr gives just the position.
      unsigned char s = src[(sr.y + r) * width + sr.x + c];
      if (s != value) dst[(dr.y + r) * width + dr.x + c] = s;
    }
  }
}

struct Pair {
  explicit Pair(int w, int h) : width(w), height(h), src(w * h), dst(w * h) {
    for (int i = 0; i < w * h; ++i) {
      // Every third byte is 255, the value the tests skip, and the rest stay below 200. The
      // destination holds 201 to 250, so no source byte equals a destination byte and each copied
      // one shows as a change.
      src[i] = static_cast<unsigned char>((i * 37) % 3 == 0 ? 255 : i % 200);
      dst[i] = static_cast<unsigned char>(201 + i % 50);
    }
  }
  // Both images point into the vectors, so the Pair must outlive them and the vectors must not be
  // resized meanwhile.
  CIMAGE srcImage() { return CIMAGE{static_cast<int16_t>(width), static_cast<int16_t>(height), width, src.data(), 1}; }
  CIMAGE dstImage() { return CIMAGE{static_cast<int16_t>(width), static_cast<int16_t>(height), width, dst.data(), 1}; }
  int width, height;
  std::vector<unsigned char> src, dst;
};

TEST(CopyCimageTest, MergedRegionMatchesTheByteReference) {
  struct Case {
    int width;
    URegion sr, dr;
  };
  // The source is 255 outside its region, so the whole blocks merged past
  // the region's end leave the destination as it is.
  const Case cases[] = {
      {64, {0, 0, 16, 3}, {0, 0, 16, 3}},
      {64, {3, 1, 32, 4}, {5, 0, 32, 4}},
      {80, {10, 2, 48, 5}, {16, 3, 48, 5}},
  };
  for (const auto& c : cases) {
    Pair pair(c.width, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < c.width; ++x) {
        bool inside = x >= c.sr.x && x < c.sr.x + c.sr.width && y >= c.sr.y && y < c.sr.y + c.sr.height;
        if (!inside) pair.src[y * c.width + x] = 255;
      }
    }
    std::vector<unsigned char> expected = pair.dst;
    referenceMerge(pair.src, expected, c.width, c.sr, c.dr, 255);
    CIMAGE s = pair.srcImage();
    CIMAGE d = pair.dstImage();
    bool changed = false;
    EXPECT_TRUE(copyCimage(&s, &c.sr, &d, &c.dr, changed, 255));
    EXPECT_TRUE(changed);
    EXPECT_EQ(pair.dst, expected) << c.width << " " << c.sr.x << "->" << c.dr.x;
  }
}

TEST(CopyCimageTest, ManyRegionsMatchTheByteReference) {
  // Regions away from the right edge (no clamped block start), source 255
  // outside its region, pixels with runs of 255 inside it.
  std::mt19937 rng(7);
  // The seed is fixed, so a round number in a failure names the same regions and pixels on each
  // run.
  for (int round = 0; round < 300; ++round) {
    const int width = 16 + static_cast<int>(rng() % 200);
    const int height = 1 + static_cast<int>(rng() % 6);
    // Last column at which a whole block of 16 bytes still fits. Source regions end at or before
    // it and destinations start no later. At width 16 it is 0, which makes the region empty; the
    // copy must then still return true.
    const int last = width - 16;
    URegion sr, dr;
    sr.width = static_cast<int>(rng() % (last + 1));
    sr.x = static_cast<int>(rng() % (last - sr.width + 1));
    dr.width = sr.width;
    dr.x = static_cast<int>(rng() % (std::min(last, width - dr.width) + 1));
    sr.height = dr.height = 1 + static_cast<int>(rng() % height);
    sr.y = static_cast<int>(rng() % (height - sr.height + 1));
    dr.y = static_cast<int>(rng() % (height - dr.height + 1));

    std::vector<unsigned char> src(width * height, 255), dst(width * height);
    for (auto& b : dst) b = static_cast<unsigned char>(rng());
    for (int y = sr.y; y < sr.y + sr.height; ++y) {
      for (int x = sr.x; x < sr.x + sr.width; ++x) {
        src[y * width + x] = (rng() % 3 == 0) ? 255 : static_cast<unsigned char>(rng());
      }
    }
    std::vector<unsigned char> expected = dst;
    referenceMerge(src, expected, width, sr, dr, 255);
    CIMAGE s{static_cast<int16_t>(width), static_cast<int16_t>(height), width, src.data(), 1};
    CIMAGE d{static_cast<int16_t>(width), static_cast<int16_t>(height), width, dst.data(), 1};
    std::vector<unsigned char> before = dst;
    bool changed = false;
    ASSERT_TRUE(copyCimage(&s, &sr, &d, &dr, changed, 255)) << round;
    ASSERT_EQ(dst, expected) << "round " << round;
    // The flag has to say whether bytes really differ afterwards: an empty region, or source bytes
    // equal to those already there, must give false.
    EXPECT_EQ(changed, expected != before) << round;
  }
}

TEST(CopyCimageTest, MergesWholeBlocksPastTheRegionEnd) {
  // Row of 32 bytes; the region covers columns 2..5, the block 2..17.
  Pair pair(32, 1);
  for (int i = 0; i < 32; ++i) pair.src[i] = static_cast<unsigned char>(i);
  std::fill(pair.dst.begin(), pair.dst.end(), 250);
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  // The region is 4 wide, yet 16 bytes are merged: columns 6 to 17 change as well. A caller who
  // wants just the region must keep the source beyond it at the skipped value.
  URegion r{2, 0, 4, 1};
  bool changed = false;
  ASSERT_TRUE(copyCimage(&s, &r, &d, &r, changed, 255));
  EXPECT_TRUE(changed);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(pair.dst[i], (i >= 2 && i < 18) ? i : 250) << i;
}

TEST(CopyCimageTest, RegionAtTheRightEdgeIsCopiedWithTheLastBlock) {
  // Width 40, L = 24; region 20..39 (e = L): blocks at 20 and the last at 24.
  Pair pair(40, 2);
  std::vector<unsigned char> expected = pair.dst;
  // The blocks cover 20..35 and 24..39, together exactly the region. Columns 24 to 35 are merged
  // twice, which does no harm because the same bytes are written again.
  URegion r{20, 0, 20, 2};
  referenceMerge(pair.src, expected, 40, r, r, 255);
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  bool changed = false;
  ASSERT_TRUE(copyCimage(&s, &r, &d, &r, changed, 255));
  EXPECT_TRUE(changed);
  EXPECT_EQ(pair.dst, expected);
}

TEST(CopyCimageTest, DestinationBlocksNeverRunPastTheRow) {
  // Width 64, L = 48: source 0..39 shifted to 24..63; the block at k = 32
  // would reach column 71 of the destination row.
  const int width = 64;
  // The 16 extra bytes after the second row catch a block that runs past the end, since the
  // destination region lies in that last row.
  std::vector<unsigned char> src(width * 2, 0), dst(width * 2 + 16, 100);
  CIMAGE s{width, 2, width, src.data(), 1};
  CIMAGE d{width, 2, width, dst.data(), 1};
  URegion sr{0, 0, 40, 1};
  URegion dr{24, 1, 40, 1};
  bool changed = false;
  ASSERT_TRUE(copyCimage(&s, &sr, &d, &dr, changed, 255));
  EXPECT_TRUE(changed);
  for (int c = 24; c < 64; ++c) EXPECT_EQ(dst[width + c], 0) << c;
  for (int c = 0; c < 24; ++c) EXPECT_EQ(dst[width + c], 100) << c;
  // Nothing past the last row.
  for (int i = width * 2; i < width * 2 + 16; ++i) EXPECT_EQ(dst[i], 100) << i;
  for (int c = 0; c < 64; ++c) EXPECT_EQ(dst[c], 100) << c;
}

TEST(CopyCimageTest, SourceMadeOfValueLeavesDestinationAndChangedFalse) {
  Pair pair(32, 4);
  std::fill(pair.src.begin(), pair.src.end(), 255);
  std::vector<unsigned char> before = pair.dst;
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  URegion r{0, 0, 16, 4};
  // Starts as true to prove that the call itself sets it to false.
  bool changed = true;
  ASSERT_TRUE(copyCimage(&s, &r, &d, &r, changed, 255));
  EXPECT_FALSE(changed);
  EXPECT_EQ(pair.dst, before);
}

TEST(CopyCimageTest, SameBytesCountAsNoChange) {
  Pair pair(32, 2);
  // Bytes other than 255 are still merged here, but they meet equal ones, so the flag reports a
  // difference and not a write.
  pair.dst = pair.src;
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  URegion r{0, 0, 16, 2};
  bool changed = true;
  ASSERT_TRUE(copyCimage(&s, &r, &d, &r, changed, 255));
  EXPECT_FALSE(changed);
}

TEST(CopyCimageTest, NegativeValueCopiesTheWholeImage) {
  Pair pair(20, 3);
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  URegion r{0, 0, 1, 1};
  bool changed = true;
  // A negative value cannot match a byte, so nothing is masked and all 60 bytes are copied,
  // although the region is 1 x 1.
  ASSERT_TRUE(copyCimage(&s, &r, &d, &r, changed, -1));
  EXPECT_EQ(pair.dst, pair.src);
  EXPECT_TRUE(changed);  // untouched
}

TEST(CopyCimageTest, NarrowImageCopiesNothing) {
  Pair pair(10, 3);
  std::vector<unsigned char> before = pair.dst;
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  URegion r{0, 0, 10, 3};
  bool changed = true;
  // No 16-byte block fits in a row of 10. The call still returns true and leaves the flag alone,
  // so success does not mean that pixels were copied.
  ASSERT_TRUE(copyCimage(&s, &r, &d, &r, changed, 255));
  EXPECT_EQ(pair.dst, before);
  EXPECT_TRUE(changed);
}

TEST(CopyCimageTest, RefusedArgumentsReturnFalse) {
  Pair pair(32, 4);
  Pair other(32, 5);
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  CIMAGE tall = other.dstImage();
  CIMAGE noPixels{32, 4, 32, nullptr, 1};
  URegion r{0, 0, 16, 4};
  bool changed = false;
  EXPECT_FALSE(copyCimage(nullptr, &r, &d, &r, changed, 255));
  EXPECT_FALSE(copyCimage(&s, &r, nullptr, &r, changed, 255));
  EXPECT_FALSE(copyCimage(&noPixels, &r, &d, &r, changed, 255));
  EXPECT_FALSE(copyCimage(&s, &r, &tall, &r, changed, 255));
  EXPECT_FALSE(copyCimage(&s, nullptr, &d, &r, changed, 255));
  // Regions are required even with a negative value, where their contents do not limit the copy.
  EXPECT_FALSE(copyCimage(&s, &r, &d, nullptr, changed, -1));
}

TEST(CopyCimageTest, BadRegionsAreRefusedAndLoggedOnce) {
  FileLogCapture capture;
  Pair pair(32, 4);
  std::vector<unsigned char> before = pair.dst;
  CIMAGE s = pair.srcImage();
  CIMAGE d = pair.dstImage();
  struct Case {
    URegion sr, dr;
  };
  const Case cases[] = {
      {{0, 0, 16, 4}, {0, 0, 8, 4}},   // different sizes
      {{0, 0, 16, 4}, {0, 0, 16, 3}},  // different heights
      {{20, 0, 16, 1}, {0, 0, 16, 1}}, // source past the right edge
      {{0, 0, 16, 1}, {0, 4, 16, 1}},  // destination below the image
      {{-1, 0, 4, 1}, {0, 0, 4, 1}},   // negative x
  };
  for (const auto& c : cases) {
    bool changed = false;
    EXPECT_FALSE(copyCimage(&s, &c.sr, &d, &c.dr, changed, 255));
  }
  EXPECT_EQ(pair.dst, before);
  // The first refused case writes two lines, one for each of its regions. The four later ones add
  // none, even the second, which has the same source region; hence a total of 2.
  EXPECT_EQ(capture.count("0,0,16,4 region is wrong."), 1);
  EXPECT_EQ(capture.count("0,0,8,4 region is wrong."), 1);
  EXPECT_EQ(capture.count("region is wrong."), 2);
  for (const auto& line : capture.lines()) EXPECT_EQ(line.severity, google::GLOG_ERROR);
}

// ---- OpenCV views ----------------------------------------------------------

TEST(CimageViewTest, Cimage2MatViewsWithoutCopying) {
  struct Case {
    int depth, type;
  };
  const Case cases[] = {{1, CV_8UC1}, {3, CV_8UC3}, {4, CV_8UC4}};
  for (const auto& c : cases) {
    ImagePtr image(kelvoCreateImage(6, 5, c.depth, 0));
    // A deliberately wrong step: the view must work out its own as 6 * depth, for instance 18 for
    // depth 3.
    image->widthStep = 1000;  // not consulted
    cv::Mat view = cimage2Mat(image.get());
    EXPECT_EQ(view.type(), c.type);
    EXPECT_EQ(view.rows, 5);
    EXPECT_EQ(view.cols, 6);
    EXPECT_EQ(view.step[0], static_cast<size_t>(6 * c.depth));
    EXPECT_EQ(view.data, image->p);
    // Column 0 makes the byte offset independent of the channel count: row 4 starts at 4 * 6 *
    // depth, which is 72 for depth 3.
    view.at<unsigned char>(4, 0) = 77;
    EXPECT_EQ(image->p[4 * 6 * c.depth], 77);
  }
}

TEST(CimageViewTest, Cimage2MatRefusalsAreLogged) {
  FileLogCapture capture;
  EXPECT_TRUE(cimage2Mat(nullptr).empty());
  CIMAGE noPixels{4, 4, 4, nullptr, 1};
  EXPECT_TRUE(cimage2Mat(&noPixels).empty());
  // The digit at the end tells the cases apart: 1 when the image pointer is null, 0 when the image
  // exists but has no pixels.
  EXPECT_EQ(capture.count("cimage p is null, return1"), 1);
  EXPECT_EQ(capture.count("cimage p is null, return0"), 1);

  ImagePtr packed(kelvoCreate1bitPerPixImage(16, 2));
  EXPECT_TRUE(cimage2Mat(packed.get()).empty());
  unsigned char pixels[8] = {};
  CIMAGE two{2, 2, 4, pixels, 2};
  EXPECT_TRUE(cimage2Mat(&two).empty());
  const std::string prefix = "cimage  depth is not 1 or 3 or 4, depth is ";
  std::vector<std::string> depthLines;
  for (const auto& line : capture.lines()) {
    if (line.text.compare(0, prefix.size(), prefix) == 0) depthLines.push_back(line.text.substr(prefix.size()));
  }
  ASSERT_EQ(depthLines.size(), 2u);
  // The depth is logged as a character, not as digits, so 0 and 2 arrive as single control bytes.
  // The expected strings are built with a length because a literal would end at the zero byte.
  EXPECT_EQ(depthLines[0], std::string(1, '\0'));
  EXPECT_EQ(depthLines[1], std::string(1, '\2'));
}

TEST(CimageViewTest, Mat2CimageViewsAsDepthOne) {
  cv::Mat gray(3, 7, CV_8UC1, cv::Scalar(5));
  CIMAGE image = Mat2Cimage(gray);
  EXPECT_EQ(image.p, gray.data);
  EXPECT_EQ(image.width, 7);
  EXPECT_EQ(image.height, 3);
  EXPECT_EQ(image.widthStep, 7);
  EXPECT_EQ(image.depth, 1);

  cv::Mat colour(2, 9, CV_8UC3);
  // The channel count does not enter the result: 9 columns of three channels still give a
  // widthStep of 9 and a depth of 1.
  CIMAGE c = Mat2Cimage(colour);
  EXPECT_EQ(c.widthStep, 9);
  EXPECT_EQ(c.depth, 1);

  // Round trip through both views shares the pixels.
  cv::Mat back = cimage2Mat(&image);
  EXPECT_EQ(back.data, gray.data);
  // The comparison marks each pixel equal to 5, and 3 rows of 7 make 21.
  EXPECT_EQ(cv::countNonZero(back == 5), 21);
}

}  // namespace
