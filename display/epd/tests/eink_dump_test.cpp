/*
 * Writes bitmaps and raw dumps into a temporary folder, then checks them byte by byte, through
 * OpenCV, or through the loader under test. The fixture points the dump folder, which is state
 * shared by the save calls, at a fresh directory and captures the log around each test. Loader
 * tests start from a hand-built 24-bit file that is either read as it is or damaged at one known
 * offset.
 */
#include "eink_dump.h"

#include "support/test_support.h"

#include <platform/log_capture.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace android;

std::vector<uint8_t> bytesOf(const std::string& path) {
  const std::string s = testsupport::readFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Reads a little-endian word; at + 3 must be inside the buffer. The top byte is widened first
// because a value of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A 24-bit bottom-up BMP of 3 x 2 pixels: stored row 0 is the bottom row.
std::vector<uint8_t> bmp24() {
  std::vector<uint8_t> b = {'B', 'M'};
  auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto p16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  // The header fields end at byte 54. Three pixels take 9 bytes, padded to 12 per row, so two rows
  // give the 24 pixel bytes. The damage cases below rely on these offsets: width at 18, height at
  // 22, depth at 28, compression at 30.
  p32(54 + 24); p32(0); p32(54); p32(40); p32(3); p32(2); p16(1); p16(24); p32(0); p32(24);
  p32(0); p32(0); p32(0); p32(0);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 12; ++k) b.push_back(static_cast<uint8_t>(r * 100 + k));
  return b;
}

class DumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is set before capture starts, so messages from this call are not counted by the
    // tests.
    setSaveBmpFilePath(dir_.path().c_str());
    platform::logCaptureBegin();
  }
  void TearDown() override { platform::logCaptureEnd(); }
  testsupport::TempDir dir_;
};

TEST_F(DumpTest, FolderGetsASlashAndRelativeFoldersAreRefused) {
  EXPECT_EQ(dir_.path() + "/", getSaveBmpFilePath());
  setSaveBmpFilePath("relative/dir");
  EXPECT_EQ(1, testsupport::androidLogCount("setSaveBmpFilePath: NOT abslute path (relative/dir)"));
  EXPECT_EQ(dir_.path() + "/", getSaveBmpFilePath());
  // Null and empty names leave the earlier folder in place, just as the refused relative one does.
  setSaveBmpFilePath(nullptr);
  setSaveBmpFilePath("");
  EXPECT_EQ(dir_.path() + "/", getSaveBmpFilePath());
}

TEST_F(DumpTest, Gray8RowsArePaddedWithFF) {
  std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The 7 and 9 end up only in the file name; the picture is 5 x 2.
  saveGray8DataToBmpWH("g8", px.data(), 7, 9, 5, 2);
  const std::string path = dir_.file("g8_7_9_5x2.bmp");
  auto b = bytesOf(path);
  // 1078 is 14 + 40 header bytes plus 256 palette entries of 4. Each 5-byte row is padded to 8,
  // giving 16 pixel bytes.
  ASSERT_EQ(1078u + 16, b.size());
  EXPECT_EQ(1078u + 16, u32(b, 2));
  EXPECT_EQ(1078u, u32(b, 10));
  // Bottom-up: the file's first row is the buffer's second.
  const uint8_t row0[8] = {6, 7, 8, 9, 10, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(row0, &b[1078], 8));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // Others may not write the dump, and it carries no execute bit.
  EXPECT_EQ(0u, st.st_mode & 0002);
  EXPECT_EQ(0u, st.st_mode & 0111);
  EXPECT_EQ(0u, st.st_mode & 0002);
  // OpenCV reads the same picture.
  cv::Mat img = cv::imread(path, cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(5, img.cols);
  EXPECT_EQ(1, img.at<uint8_t>(0, 0));
  EXPECT_EQ(10, img.at<uint8_t>(1, 4));
}

TEST_F(DumpTest, Gray16PacksPairs) {
  std::vector<uint8_t> px = {1, 2, 3, 4};
  saveGray16DataToBmpWH("g16", px.data(), 4, 1);
  auto b = bytesOf(dir_.file("g16_0_0_4x1.bmp"));
  ASSERT_EQ(118u + 4, b.size());
  // The first pixel of a pair goes into the high nibble: 1 and 2 become 0x12. The 2-byte row is
  // then padded to 4 with 0xFF.
  EXPECT_EQ(0x12, b[118]);
  EXPECT_EQ(0x34, b[119]);
  EXPECT_EQ(0xFF, b[120]);
  EXPECT_EQ(0x00080808u, u32(b, 54));  // palette entry 0: (8, 8, 8, 0)
  // Palette entry i is i * 16 + 8 in each colour, so entry 15, at byte 60 of the palette, is 0xF8.
  EXPECT_EQ(0x00F8F8F8u, u32(b, 54 + 60));
  EXPECT_EQ(1, testsupport::androidLogCount("sizeof(rgbQuad)=64,bfSize=122,dsize=4,w=4,h=1"));
}

TEST_F(DumpTest, RgbaAndOneBitDumpsReadBack) {
  std::vector<uint8_t> px(4 * 3 * 2);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 9);
  EXPECT_EQ(1, saveRGBABufferToBmp("rgba", px.data(), 0, 3, 2, 3));
  void* pixels = nullptr;
  int w = 0, h = 0, bpr = 0, bits = 0;
  // The loader allocates the pixels and the caller releases them with free. Comparing the whole
  // block shows that row order and channel order survive the round trip.
  ASSERT_EQ(1, loadRgbaBmp(dir_.file("rgba_0_0_3x2.bmp").c_str(), pixels, w, h, bpr, bits));
  EXPECT_EQ(3, w);
  EXPECT_EQ(2, h);
  EXPECT_EQ(12, bpr);
  EXPECT_EQ(32, bits);
  EXPECT_EQ(0, std::memcmp(pixels, px.data(), px.size()));
  std::free(pixels);
  // Each 8-pixel row is one byte padded to 4. The top bit is the leftmost pixel, so 0x80 lights
  // (0, 0) and 0x01 lights column 7 of the second row.
  std::vector<uint8_t> mono = {0x80, 0, 0, 0, 0x01, 0, 0, 0};
  saveGray1DataToBmpWH("one", mono.data(), 8, 2);
  cv::Mat img = cv::imread(dir_.file("one_0_0_8x2.bmp"), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(255, img.at<uint8_t>(0, 0));
  EXPECT_EQ(0, img.at<uint8_t>(0, 1));
  EXPECT_EQ(255, img.at<uint8_t>(1, 7));
}

TEST_F(DumpTest, LoadsBottomUp24BitFiles) {
  writeBytes(dir_.file("in.bmp"), bmp24());
  void* pixels = nullptr;
  int w = 0, h = 0, bpr = 0, bits = 0;
  ASSERT_EQ(1, loadRgbaBmp(dir_.file("in.bmp").c_str(), pixels, w, h, bpr, bits));
  EXPECT_EQ(12, bpr);
  EXPECT_EQ(24, bits);
  // Rows come back top-down but keep their 12-byte padded stride, which is why the second row
  // starts at byte 12.
  EXPECT_EQ(100, static_cast<uint8_t*>(pixels)[0]);  // the file's second row first
  EXPECT_EQ(0, static_cast<uint8_t*>(pixels)[12]);
  std::free(pixels);
}

TEST_F(DumpTest, RefusesDamagedOrCompressedFiles) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    size_t cut;  // file length kept, 0 = whole
  };
  // Each case patches one byte of a good file. At offset 21 the 0x40 is the top byte of the width,
  // making it 0x40000003. The two cut cases rewrite the 'B' unchanged and differ only in length:
  // 60 bytes leave 6 of the 24 pixel bytes.
  const Case cases[] = {{"compressed", 30, 1, 0},      {"bad magic", 0, 'X', 0},   {"header size", 14, 12, 0},
                        {"huge width", 21, 0x40, 0},   {"bad depth", 28, 7, 0},    {"short rows", 0, 'B', 60},
                        {"short header", 0, 'B', 20},  {"zero height", 22, 0, 0}};
  for (const Case& c : cases) {
    auto b = bmp24();
    b[c.at] = c.value;
    if (c.what == std::string("zero height")) b[23] = 0;
    if (c.cut) b.resize(c.cut);
    writeBytes(dir_.file("bad.bmp"), b);
    // A non-null start value proves that the loader resets the pointer when it fails.
    void* pixels = reinterpret_cast<void*>(1);
    int w = 0, h = 0, bpr = 0, bits = 0;
    EXPECT_EQ(0, loadRgbaBmp(dir_.file("bad.bmp").c_str(), pixels, w, h, bpr, bits)) << c.what;
    EXPECT_EQ(nullptr, pixels) << c.what;
  }
  EXPECT_EQ(1, testsupport::androidLogCount("Unsupport Compession Bmp:"));
  void* pixels = nullptr;
  int w, h, bpr, bits;
  EXPECT_EQ(0, loadRgbaBmp(dir_.file("none.bmp").c_str(), pixels, w, h, bpr, bits));
}

TEST_F(DumpTest, BufferToFileAndRawDumps) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  EXPECT_EQ(0, saveBufferToFile(data.data(), 5, dir_.file("fw.img").c_str()));
  EXPECT_EQ(data, bytesOf(dir_.file("fw.img")));
  struct stat st;
  ASSERT_EQ(0, stat(dir_.file("fw.img").c_str(), &st));
  EXPECT_EQ(0u, st.st_mode & 0002);
  // Missing parent folders are not created; the call reports a negative value.
  EXPECT_GT(0, saveBufferToFile(data.data(), 5, dir_.file("no/such/dir").c_str()));
  // Only 2 x 2 = 4 of the five bytes are written.
  saveDataToBin("raw", const_cast<uint8_t*>(data.data()), 2, 2, 2);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 4), bytesOf(dir_.file("raw_2x2.bin")));
}

}  // namespace
