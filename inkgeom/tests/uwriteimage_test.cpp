/*
 * Checks the numbered debug-image writer by writing into temporary folders and reading back file
 * names, raw bytes and pixels. Target folder and image counter are state shared by the whole
 * process, so tests that need the number call nextNumber, which learns it from a probe image and
 * leaves the folder pointing at the test's own directory. The PNG tests take the bytes apart at
 * fixed offsets, with a CRC routine of their own and OpenCV's encoder as references. A last test
 * outside the fixture checks the log lines of showTrailListStatus.
 */
#include "tools/uwriteimage.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileLogCapture;
using testsupport::TempDir;

// Bitwise CRC-32 of the PNG standard; checked against the CRCs that the
// PNG encoder itself wrote before it is trusted with the pHYs chunk.
uint32_t bitwiseCrc(const std::string& bytes, size_t from, size_t count) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < from + count; ++i) {
    c ^= static_cast<unsigned char>(bytes[i]);
    // The mask 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is folded in without a branch. It is in bit-reversed form, which is why c shifts
    // right.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Each byte goes through unsigned char first: 0x89 in a signed char would widen to 0xFFFFFF89 and
// spoil the higher bytes. The caller must make sure that at + 3 lies inside the string.
uint32_t bigEndian32(const std::string& bytes, size_t at) {
  return (uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) | static_cast<unsigned char>(bytes[at + 3]);
}

// The names of the files in a folder.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// The number the next debug image gets, found by writing a probe image.
int nextNumber(const TempDir& dir) {
  // The probe goes to a folder of its own, so dir stays empty and tests can still demand that it
  // holds exactly their file.
  TempDir probe;
  setDebugImageFolder(probe.path() + "/");
  cv::Mat image(4, 4, CV_8UC1, cv::Scalar(1));
  EXPECT_TRUE(uWriteImage("probe.png", image, -1));
  std::vector<std::string> names = filesIn(probe.path());
  EXPECT_EQ(names.size(), 1u);
  // Callers rely on this side effect: from here on images land in dir.
  setDebugImageFolder(dir.path() + "/");
  std::string name = names.empty() ? std::string("probe-1.png") : names[0];
  // Cuts off the 5 letters of probe and the 4 characters of .png: probe12.png has 11 characters,
  // so 2 are kept and 13 is returned. The fallback name yields -1 and so 0.
  return std::stoi(name.substr(5, name.size() - 9)) + 1;
}

cv::Mat testPicture() {
  cv::Mat image(30, 50, CV_8UC1, cv::Scalar(255));
  cv::circle(image, cv::Point(25, 15), 10, cv::Scalar(0), 2);
  cv::line(image, cv::Point(0, 29), cv::Point(49, 0), cv::Scalar(128), 1);
  return image;
}

// Every test leaves the debug folder as it found it.
class UWriteImageTest : public ::testing::Test {
 protected:
  void SetUp() override { savedFolder_ = getDebugImageFolder(); }
  void TearDown() override { setDebugImageFolder(savedFolder_); }

 private:
  std::string savedFolder_;
};

TEST_F(UWriteImageTest, FirstImageOfTheProcessIsNumberZero) {
  // Holds when this test runs in a process of its own (as CTest runs it).
  TempDir dir;
  setDebugImageFolder(dir.path() + "/");
  ASSERT_TRUE(uWriteImage("a.png", testPicture(), 300));
  // The same name again: the growing number keeps the second image from replacing the first.
  ASSERT_TRUE(uWriteImage("a.png", testPicture(), 300));
  EXPECT_TRUE(fs::exists(dir.file("a0.png")));
  EXPECT_TRUE(fs::exists(dir.file("a1.png")));
}

TEST_F(UWriteImageTest, DefaultFolderIsTheDownloadFolder) {
  EXPECT_EQ(getDebugImageFolder(), "/sdcard/Download/");
}

TEST_F(UWriteImageTest, PngCarriesAPhysChunkAfterTheHeader) {
  TempDir dir;
  int n = nextNumber(dir);
  cv::Mat image = testPicture();
  ASSERT_TRUE(uWriteImage("a.png", image, 300));
  const std::string name = "a" + std::to_string(n) + ".png";
  ASSERT_EQ(filesIn(dir.path()), std::vector<std::string>{name});
  const std::string bytes = testsupport::readFile(dir.file(name));
  // 33 is the 8-byte signature plus the 25-byte IHDR chunk, 21 the pHYs chunk (4 length, 4 type, 9
  // data, 4 CRC) and 12 an empty IEND. The check stops the test before the fixed offsets below can
  // run past the end.
  ASSERT_GT(bytes.size(), 33u + 21u + 12u);

  // Signature and header chunk first, its CRC as the encoder wrote it.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  // A chunk's CRC covers type and data but not the length: 4 + 13 = 17 bytes from offset 12, with
  // the stored value right behind them at 29.
  ASSERT_EQ(bitwiseCrc(bytes, 12, 17), bigEndian32(bytes, 29));
  // IEND's CRC, the well-known constant, checks the oracle once more.
  ASSERT_EQ(bitwiseCrc(std::string("IEND"), 0, 4), 0xAE426082u);

  // pHYs: length 9, type, 11811 pixels per metre twice, unit metre, CRC.
  EXPECT_EQ(bigEndian32(bytes, 33), 9u);
  EXPECT_EQ(bytes.substr(37, 4), "pHYs");
  // 300 / 0.0254 is 11811.02, and the fraction is dropped.
  EXPECT_EQ(bigEndian32(bytes, 41), 11811u);
  EXPECT_EQ(bigEndian32(bytes, 45), 11811u);
  EXPECT_EQ(bytes[49], 1);
  EXPECT_EQ(bigEndian32(bytes, 50), bitwiseCrc(bytes, 37, 13));

  // The rest is the encoder's output unchanged.
  std::vector<unsigned char> encoded;
  // The strategy must be the one uWriteImage encodes with; otherwise the compressed bytes could
  // differ although the picture is right.
  ASSERT_TRUE(cv::imencode(".png", image, encoded, {cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE}));
  ASSERT_EQ(bytes.size(), encoded.size() + 21);
  EXPECT_EQ(bytes.substr(0, 33), std::string(encoded.begin(), encoded.begin() + 33));
  // File offset 54 is 33 + 21, the first byte after the inserted chunk, and lines up with encoder
  // offset 33.
  EXPECT_EQ(bytes.substr(54), std::string(encoded.begin() + 33, encoded.end()));

  // And it reads back as the image.
  cv::Mat back = cv::imread(dir.file(name), cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(cv::countNonZero(back != image), 0);

  // The next call takes the next number.
  ASSERT_TRUE(uWriteImage("a.png", image, 300));
  EXPECT_TRUE(fs::exists(dir.file("a" + std::to_string(n + 1) + ".png")));
}

TEST_F(UWriteImageTest, PixelsPerMetreFollowTheDpi) {
  struct Case {
    int dpi;
    uint32_t perMetre;
  };
  // The values show truncation: 72 / 0.0254 = 2834.65 gives 2834 and 96 / 0.0254 = 3779.53 gives
  // 3779, where rounding would give one more. A dpi of 0 still gets a chunk, with zero densities,
  // unlike -1.
  const Case cases[] = {{0, 0}, {72, 2834}, {96, 3779}, {600, 23622}};
  TempDir dir;
  int n = nextNumber(dir);
  for (const auto& c : cases) {
    ASSERT_TRUE(uWriteImage("d.png", testPicture(), c.dpi));
    const std::string bytes = testsupport::readFile(dir.file("d" + std::to_string(n++) + ".png"));
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bigEndian32(bytes, 41), c.perMetre) << c.dpi;
    EXPECT_EQ(bigEndian32(bytes, 45), c.perMetre) << c.dpi;
    EXPECT_EQ(bigEndian32(bytes, 50), bitwiseCrc(bytes, 37, 13)) << c.dpi;
  }
}

TEST_F(UWriteImageTest, NamesSplitAtTheFirstPoint) {
  TempDir dir;
  int n = nextNumber(dir);
  ASSERT_TRUE(uWriteImage("page.layer.png", testPicture(), 150));
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"page" + std::to_string(n) + ".layer.png"});
}

TEST_F(UWriteImageTest, OtherFormatsOnlyWithoutDpi) {
  FileLogCapture capture;
  TempDir dir;
  int n = nextNumber(dir);
  EXPECT_FALSE(uWriteImage("a.jpg", testPicture(), 300));
  EXPECT_EQ(capture.count("uWriteImage image.  support png only. this is not png  return false"), 1);
  EXPECT_TRUE(filesIn(dir.path()).empty());

  // The refused call used up its number.
  ASSERT_TRUE(uWriteImage("a.jpg", testPicture(), -1));
  const std::string name = "a" + std::to_string(n + 1) + ".jpg";
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{name});
  const std::string bytes = testsupport::readFile(dir.file(name));
  EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8");  // JPEG start of image
  EXPECT_FALSE(cv::imread(dir.file(name)).empty());
}

TEST_F(UWriteImageTest, WithoutDpiPngIsWrittenPlain) {
  TempDir dir;
  int n = nextNumber(dir);
  ASSERT_TRUE(uWriteImage("p.png", testPicture(), -1));
  const std::string bytes = testsupport::readFile(dir.file("p" + std::to_string(n) + ".png"));
  ASSERT_GT(bytes.size(), 41u);
  // Offset 37 holds the type of the chunk after IHDR, the place where the dpi path puts pHYs.
  EXPECT_NE(bytes.substr(37, 4), "pHYs");
  EXPECT_EQ(cv::countNonZero(cv::imread(dir.file("p" + std::to_string(n) + ".png"), cv::IMREAD_UNCHANGED) !=
                             testPicture()),
            0);
}

TEST_F(UWriteImageTest, FailuresReturnFalse) {
  FileLogCapture capture;
  TempDir dir;
  // Called for its side effect of pointing the folder at dir; the number is not needed.
  nextNumber(dir);
  EXPECT_FALSE(uWriteImage("e.png", cv::Mat(), -1));
  EXPECT_EQ(capture.count("uWriteImage image is empty, return false"), 1);
  // The same empty image fails at another point here: the plain path reports it as empty, the dpi
  // path as an encode error.
  EXPECT_FALSE(uWriteImage("e.png", cv::Mat(), 300));
  EXPECT_EQ(capture.count("uWriteImage image.  Encode error .  return false"), 1);
  // No suffix: no writer for it, no PNG either.
  EXPECT_FALSE(uWriteImage("plain", testPicture(), -1));
  EXPECT_FALSE(uWriteImage("plain", testPicture(), 300));
  EXPECT_TRUE(filesIn(dir.path()).empty());

  setDebugImageFolder(dir.file("missing") + "/");
  EXPECT_FALSE(uWriteImage("m.png", testPicture(), 300));
  EXPECT_EQ(capture.count("open file fail: " + dir.file("missing") + "/m"), 1);
  EXPECT_FALSE(uWriteImage("m.png", testPicture(), -1));
}

TEST_F(UWriteImageTest, CimageIsWrittenThroughItsView) {
  TempDir dir;
  int n = nextNumber(dir);
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(16, 8, 1, 200), kelvoDestroyImage);
  image->p[5] = 0;
  ASSERT_TRUE(uWriteImage("c.png", image.get(), 300));
  cv::Mat back = cv::imread(dir.file("c" + std::to_string(n) + ".png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(back.size(), cv::Size(16, 8));
  EXPECT_EQ(back.at<unsigned char>(0, 5), 0);
  // 16 * 8 = 128 pixels, less the one set to 0.
  EXPECT_EQ(cv::countNonZero(back == 200), 127);
  EXPECT_FALSE(uWriteImage("c.png", static_cast<const CIMAGE*>(nullptr), 300));
}

}  // namespace

TEST(TrailListStatus, OneLinePerStroke) {
  std::vector<TrailContainer> trails(2);
  trails[0].m_trailNumInPage = 3;
  trails[0].penType = 4;
  trails[0].m_trailStatus = -99;
  trails[0].m_trailFather = 7;
  trails[0].layer = 2;
  testsupport::FileLogCapture log;
  showTrailListStatus(trails);
  const auto lines = log.lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("trail num is 3, penType is 4, status is -99, m_trailFather 7,layerNum is2", lines[0].text);
  // An untouched TrailContainer logs -1 as its father and zeros elsewhere.
  EXPECT_EQ("trail num is 0, penType is 0, status is 0, m_trailFather -1,layerNum is0", lines[1].text);
}
