// Page-template data files (system and user) and template names.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "support/durable_write_fixture.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

using notetest::le32;
using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

using StyleTest = notetest::DurableWriteTest;

// Decodes a KELVO_RLE stream of `pixels` pixels.
std::vector<unsigned char> decodeRle(const std::string& stream, int pixels) {
  std::vector<unsigned char> image(static_cast<size_t>(pixels));
  unsigned char* dst = image.data();
  // The decoder takes a pointer to non-const bytes, so it is given a private copy of the const
  // stream.
  std::string copy = stream;
  EXPECT_TRUE(uncompress_data_by_rle(dst, pixels, reinterpret_cast<unsigned char*>(&copy[0]),
                                     static_cast<int>(copy.size())));
  return image;
}

// A stream is a row of two-byte pairs, the colour code first and the run length second.
std::string repeatPair(unsigned char code, unsigned char length, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out.push_back(static_cast<char>(code));
    out.push_back(static_cast<char>(length));
  }
  return out;
}

cv::Mat grayPicture(const std::vector<unsigned char>& pixels, int width) {
  // The height is the pixel count divided by the width, so the count must be a multiple of the
  // width. A newly allocated cv::Mat has no gaps between rows, which lets the loop fill it with
  // one running index.
  cv::Mat image(static_cast<int>(pixels.size()) / width, width, CV_8UC1);
  for (size_t i = 0; i < pixels.size(); ++i) image.data[i] = pixels[i];
  return image;
}

std::string bytesOf(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

// ---- White template ------------------------------------------------------------

TEST_F(StyleTest, WhiteStyleSizesByMachineType) {
  // For the smaller page, 160 runs of 16384 make 2621440 pixels and the last two pairs cover the
  // remaining 6848. Those pairs are separate literals because b is a hex digit: written together,
  // the escape \xB4 would swallow the b that follows it. Type 9 shows that an unlisted type gets
  // the smaller page.
  const struct {
    int machineType;
    int pixels;
    std::string stream;
  } cases[] = {
      // 1920 x 2560 = 300 full runs of 16384 white pixels.
      {5, 4915200, repeatPair('b', 0xFF, 300)},
      // 1404 x 1872 = 160 full runs, then 7552 and 64 pixels.
      {2, 2628288, repeatPair('b', 0xFF, 160) + "b\xB4" + "b\x3F"},
      {3, 2628288, repeatPair('b', 0xFF, 160) + "b\xB4" + "b\x3F"},
      {4, 2628288, repeatPair('b', 0xFF, 160) + "b\xB4" + "b\x3F"},
      {9, 2628288, repeatPair('b', 0xFF, 160) + "b\xB4" + "b\x3F"},
  };
  for (const auto& c : cases) {
    int length = -1;
    unsigned char* data = nullptr;
    ASSERT_TRUE(generate_white_style(length, data, c.machineType)) << c.machineType;
    ASSERT_NE(data, nullptr);
    const std::string stream(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    // The block belongs to the caller and is released with free, so its bytes are copied into a
    // string first.
    free(data);
    EXPECT_EQ(stream, c.stream) << c.machineType;
    int decoded = 0;
    std::string copy = stream;
    // The decoded length is worked out from the stream alone, before any pixel buffer exists; the
    // full decoding below then has to agree with it.
    ASSERT_TRUE(get_uncompress_data_len(decoded, reinterpret_cast<unsigned char*>(&copy[0]), length));
    EXPECT_EQ(decoded, c.pixels);
    const std::vector<unsigned char> image = decodeRle(stream, c.pixels);
    EXPECT_EQ(std::count(image.begin(), image.end(), 255), c.pixels);
  }
}

// ---- System template data files ----------------------------------------------------

TEST_F(StyleTest, SystemStyleDataFileWithAndWithoutBlackFlag) {
  // The values 239, 240 and 241 sit around the limit of the black flag: with it, everything up to
  // 240 is stored as 0 and 241 and above is kept. Twelve pixels at width 4 give the height of 3
  // seen in the log.
  const std::vector<unsigned char> pixels = {0, 240, 241, 255, 100, 250, 10, 200, 239, 254, 1, 128};
  const std::string png = dir_.file("grid.png");
  ASSERT_TRUE(cv::imwrite(png, grayPicture(pixels, 4)));

  const struct {
    bool black;
    std::vector<unsigned char> stored;
  } cases[] = {
      {false, pixels},
      {true, {0, 0, 241, 255, 0, 250, 0, 0, 0, 254, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string out = dir_.file(c.black ? "black.data" : "plain.data");
    FileLogCapture log;
    ASSERT_TRUE(generate_styledata_file(png, out, c.black));
    EXPECT_TRUE(log.contains("png width:4 height:3"));
    const std::string file = readFile(out);
    // The length field is four bytes, so the size is asserted before they are decoded; a shorter
    // file would be read past its end.
    ASSERT_GE(file.size(), 4u);
    const uint32_t length = qv::decodeFixed32(reinterpret_cast<const unsigned char*>(file.data()));
    // The file is the length followed by exactly that many stream bytes, with nothing after them.
    ASSERT_EQ(file.size(), 4u + length);
    EXPECT_EQ(bytesOf(decodeRle(file.substr(4), 12)), bytesOf(c.stored)) << c.black;
  }
}

TEST_F(StyleTest, WhitePictureGivesTheWhiteStyleBlock) {
  const std::string png = dir_.file("white.png");
  // The picture has the pixel size that machine type 3 uses, so encoding it must split the runs
  // just as the generated white block does, and the files differ only by the length in front.
  ASSERT_TRUE(cv::imwrite(png, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(255))));
  ASSERT_TRUE(generate_styledata_file(png, dir_.file("white.data"), false));
  int length = 0;
  unsigned char* data = nullptr;
  ASSERT_TRUE(generate_white_style(length, data, 3));
  const std::string white(reinterpret_cast<char*>(data), static_cast<size_t>(length));
  free(data);
  EXPECT_EQ(readFile(dir_.file("white.data")), le32(static_cast<uint32_t>(length)) + white);
}

TEST_F(StyleTest, SystemStyleDataFileFailures) {
  FileLogCapture log;
  EXPECT_FALSE(generate_styledata_file(dir_.file("missing.png"), dir_.file("out.data"), false));
  EXPECT_TRUE(log.contains(" src_style_path error"));
  EXPECT_FALSE(testsupport::readFile(dir_.file("out.data")).size() > 0);

  const std::string png = dir_.file("p.png");
  // This picture is readable, so the failure that follows can only come from the missing output
  // folder.
  ASSERT_TRUE(cv::imwrite(png, cv::Mat(2, 2, CV_8UC1, cv::Scalar(7))));
  EXPECT_FALSE(generate_styledata_file(png, dir_.file("no/such/folder/out.data"), false));
  EXPECT_TRUE(log.contains("ERROR para fp is null"));
}

TEST_F(StyleTest, SystemStyleDataFileIsFinishedDurably) {
  MACHINETYPE = 3;  // system-wide sync
  const std::string png = dir_.file("p.png");
  ASSERT_TRUE(cv::imwrite(png, cv::Mat(2, 2, CV_8UC1, cv::Scalar(7))));
  ASSERT_TRUE(generate_styledata_file(png, dir_.file("out.data"), false));
  // One data file must cause exactly one system-wide sync, neither none nor one for each write.
  EXPECT_EQ(systemSyncs(), 1);
}

// ---- User template data files --------------------------------------------------------

TEST_F(StyleTest, UserStyleDataFileOfGrayPicture) {
  const std::vector<unsigned char> pixels = {0, 1, 2, 250, 251, 255};
  const std::string png = dir_.file("user.png");
  ASSERT_TRUE(cv::imwrite(png, grayPicture(pixels, 3)));
  ASSERT_TRUE(generate_userstyledata_file(png, dir_.file("user.data")));
  // User files hold raw gray bytes, one for each pixel, so the length in front is the pixel count:
  // 2 rows of 3 give 6. System files store an encoded stream instead.
  EXPECT_EQ(readFile(dir_.file("user.data")), le32(6) + bytesOf(pixels));
}

TEST_F(StyleTest, UserStyleDataFileStoresGrayOfOtherPictures) {
  // Three equal channels: the gray value of each pixel is that value.
  cv::Mat colour(2, 3, CV_8UC3);
  const unsigned char values[] = {10, 20, 30, 40, 50, 60};
  // The index runs row by row: i = 4 is row 1, column 1 and holds 50. The stored bytes must come
  // out in this same order.
  for (int i = 0; i < 6; ++i) colour.at<cv::Vec3b>(i / 3, i % 3) = cv::Vec3b(values[i], values[i], values[i]);
  ASSERT_TRUE(cv::imwrite(dir_.file("colour.png"), colour));
  ASSERT_TRUE(generate_userstyledata_file(dir_.file("colour.png"), dir_.file("colour.data")));
  EXPECT_EQ(readFile(dir_.file("colour.data")), le32(6) + std::string(reinterpret_cast<const char*>(values), 6));

  // 16-bit gray keeps its high byte.
  cv::Mat deep(1, 2, CV_16UC1);
  deep.at<uint16_t>(0, 0) = 0xAB00;
  deep.at<uint16_t>(0, 1) = 0x1200;
  ASSERT_TRUE(cv::imwrite(dir_.file("deep.png"), deep));
  ASSERT_TRUE(generate_userstyledata_file(dir_.file("deep.png"), dir_.file("deep.data")));
  // Each 16-bit sample shrinks to one byte, 0xAB00 to 0xAB and 0x1200 to 0x12, so two pixels give
  // a length of 2.
  EXPECT_EQ(readFile(dir_.file("deep.data")), le32(2) + "\xAB\x12");
}

TEST_F(StyleTest, UserStyleDataFileOfUndecodablePicture) {
  // The broken picture lives in a directory of its own, apart from the one that receives the
  // output.
  testsupport::TempDir other;
  {
    FILE* fp = fopen(other.file("bad.png").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fputs("not a picture", fp);
    // The file is closed before the picture is read, so the buffered text has reached it by then.
    fclose(fp);
  }
  FileLogCapture log;
  EXPECT_FALSE(generate_userstyledata_file(other.file("bad.png"), dir_.file("bad.data")));
  EXPECT_TRUE(log.contains("ptr is nullptr"));
  EXPECT_TRUE(log.contains("qvfwrite error"));
  // A failed write leaves nothing that was not there.
  EXPECT_FALSE(notetest::pathExists(dir_.file("bad.data")));
  // Here the output cannot even be opened, which gives a different log message from the failed
  // write above.
  EXPECT_FALSE(generate_userstyledata_file(other.file("bad.png"), dir_.file("none/bad.data")));
  EXPECT_TRUE(log.contains("ERROR para fp is null"));
}

// ---- Names and folder ---------------------------------------------------------------

TEST(StyleNames, WhiteStyleNames) {
  // Each row feeds both overloads, the type number and the machine name. The last two rows show
  // the fallback: names are case-sensitive, so r7q is not R7Q, and an empty name or an unlisted
  // type also gets the plain style.
  const struct {
    int type;
    const char* name;
    const char* expected;
  } cases[] = {
      {3, "R7Q", "style_white_r7q"}, {5, "T7", "style_white_r7q2"}, {2, "R8Q", "style_white"},
      {4, "T8", "style_white"},      {0, "r7q", "style_white"},     {7, "", "style_white"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(determine_white_style_name(c.type), c.expected) << c.type;
    EXPECT_EQ(determine_white_style_name(std::string(c.name)), c.expected) << c.name;
  }
}

TEST(StyleNames, SystemStyleNames) {
  // The name is built as style_, then h_ for rotations 1090 and 1270, then the template name and
  // the machine suffix. T7 at 1270 with line gives style_h_line_r7q2, while 2090 adds no h_ and T8
  // and R8Q add no suffix. An empty template name is not refused.
  const struct {
    const char* machine;
    int rotation;
    const char* name;
    const char* expected;
  } cases[] = {
      {"R7Q", 1090, "grid", "style_h_grid_r7q"}, {"T8", 1000, "grid", "style_grid"},
      {"T7", 1270, "line", "style_h_line_r7q2"}, {"R8Q", 1180, "dot", "style_dot"},
      {"T7", 2000, "dot", "style_dot_r7q2"},     {"R7Q", 2090, "dot", "style_dot_r7q"},
      {"T8", 1270, "", "style_h_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(determine_system_style(c.machine, c.rotation, c.name), c.expected) << c.machine << c.rotation;
  }
}

TEST(StyleNames, SystemStyleFolderIsSettable) {
  // The default has to be checked before the setter runs, since the folder set below replaces it
  // for later calls.
  EXPECT_EQ(get_system_style_dir(), "/vendor/etc/notestyle/");
  set_system_style_dir("/tmp/styles/");
  EXPECT_EQ(get_system_style_dir(), "/tmp/styles/");
}
