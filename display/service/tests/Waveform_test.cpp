/*
 * Checks how a waveform image reaches its partition, which here is an ordinary file in the
 * fixture's folder. A test builds an image whose length field it controls, runs the update and
 * then compares the partition's bytes and the log with what that case should leave behind.
 * FaultyWriter sits between the update and the file and loses or fails writes, which brings out
 * the rollback. The last tests take the same path through the service object and with no partition
 * at all.
 */
#include "Waveform.h"

#include <android/log.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ZQEink.h"
#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::implementation::md5;
using zq::hardware::zqeink::V1_0::implementation::md5Checked;
using zq::hardware::zqeink::V1_0::implementation::readFile;
using zq::hardware::zqeink::V1_0::implementation::WaveformUpdate;
using zq::hardware::zqeink::V1_0::implementation::WaveformWriter;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

// An image of `size` bytes whose length field says `length`.
std::vector<uint8_t> image(size_t size, uint32_t length, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(size);
  // The step of 7 wraps modulo 256, and two seeds shift the whole pattern. Images with seeds 1 and
  // 9 therefore differ at every offset outside the length field, so old content can't pass for
  // new.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  // Below 8 bytes there is no room for the field, so `length` is ignored: image(5, 0) is five
  // pattern bytes.
  if (size >= 8) std::memcpy(bytes.data() + 4, &length, 4);
  return bytes;
}

// A device that drops the first `drop` writes (they report success), or
// fails every write from the `failFrom`-th on.
struct FaultyWriter : WaveformWriter {
  // The defaults, drop 0 and failFrom -1, make this a plain writer that passes each call on to the
  // base class.
  int drop = 0;
  int failFrom = -1;
  int writes = 0;
  ssize_t write(int fd, const uint8_t* data, size_t n, off_t at) override {
    int index = writes++;
    // Tested before `drop`, so failure wins when both apply. With failFrom 0 the rollback's writes
    // fail as well as the update's.
    if (failFrom >= 0 && index >= failFrom) {
      errno = EIO;
      return -1;
    }
    // Claims all n bytes were written, so the loss shows only when the partition is read back.
    if (index < drop) return static_cast<ssize_t>(n);
    return WaveformWriter::write(fd, data, n, at);
  }
};

class WaveformTest : public ServiceFixture {
 protected:
  std::string partition() { return path("/dev/block/by-name/waveform"); }
};

TEST_F(WaveformTest, Md5MatchesTheReferenceDigests) {
  // RFC 1321's test suite.
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5(reinterpret_cast<const uint8_t*>(c.text), strlen(c.text)), c.digest) << c.text;
  }
  // A larger input against the openssl tool.
  std::vector<uint8_t> big = image(300000, 300000);
  writeBytes(path("/big"), big);
  // With -r the tool prints the digest first, so the first 32 characters of its line are the hex
  // text to compare. The input is 4687 blocks of 64 bytes plus 32 bytes, which also exercises the
  // padding of a partly filled block.
  std::string command = "openssl dgst -md5 -r " + path("/big");
  FILE* tool = popen(command.c_str(), "r");
  ASSERT_NE(tool, nullptr);
  char out[128] = {};
  ASSERT_NE(fgets(out, sizeof out, tool), nullptr);
  pclose(tool);
  EXPECT_EQ(md5(big.data(), big.size()), std::string(out, 32));
}

// A limit of 0 or below reads the whole file, and a positive one asks for exactly that many bytes.
// Asking for 11 of 10 bytes gives an empty result instead of a short one, so a caller can take any
// non-empty result as complete.
TEST_F(WaveformTest, ReadFileNeverHandsBackMissingBytes) {
  writeText(partition(), "0123456789");
  EXPECT_EQ(readFile(partition(), -1).size(), 10u);
  EXPECT_EQ(readFile(partition(), 0).size(), 10u);
  EXPECT_EQ(readFile(partition(), 4), (std::vector<uint8_t>{'0', '1', '2', '3'}));
  EXPECT_TRUE(logHas(ANDROID_LOG_INFO, "waveform file size limit 4"));
  clearLog();
  EXPECT_TRUE(readFile(partition(), 11).empty());
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "Failed to open file: " + partition()));
  EXPECT_TRUE(readFile(path("/none"), -1).empty());
}

TEST_F(WaveformTest, UpdateOutcomes) {
  struct Case {
    const char* what;
    size_t partitionSize;
    std::vector<uint8_t> image;
    int drop;      // writes the device drops
    int failFrom;  // first write that fails
    bool result;
    bool partitionChanged;  // else: the old content byte for byte
    std::vector<std::string> logs;
  } cases[] = {
      {"success", 4096, image(1000, 1000), 0, -1, true, true,
       {"after update, new waveform file md5 check passed", "waveform update success"}},
      {"length field differs", 4096, image(1000, 999), 0, -1, false, false,
       {"waveform fileData size error: current size 1000, expected size 999"}},
      {"shorter than a length field", 4096, image(5, 0), 0, -1, false, false,
       {"waveform fileData size error: current size 5, expected size 0"}},
      {"short partition", 512, image(1000, 1000), 0, -1, false, false,
       {"waveform image of 1000 bytes does not fit the partition of 512 bytes"}},
      {"digest mismatch, rolled back", 4096, image(1000, 1000), 1, -1, false, false,
       {"new waveform file md5 check failed, current md5 ", "after update, new waveform file md5 check failed",
        "write old data to waveform node, write bytes: 4096", "waveform rollback verified"}},
      {"failed write, rolled back", 4096, image(1000, 1000), 0, 0, false, false,
       {"write waveform data failed", "waveform rollback failed: 0 of 4096 bytes restored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Seed 9 against the images' seed 1 makes the old content recognisable after a rollback.
    std::vector<uint8_t> old = image(c.partitionSize, static_cast<uint32_t>(c.partitionSize), 9);
    writeBytes(partition(), old);
    FaultyWriter writer;
    writer.drop = c.drop;
    writer.failFrom = c.failFrom;
    clearLog();
    EXPECT_EQ(WaveformUpdate(c.image, partition(), &writer), c.result);
    std::vector<uint8_t> now = readBytes(partition());
    // Fatal, because the comparisons below walk both vectors by the same offsets.
    ASSERT_EQ(now.size(), old.size());
    if (c.partitionChanged) {
      EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), now.begin()));
      // Bytes after the new image's end stay as they were.
      EXPECT_TRUE(std::equal(old.begin() + c.image.size(), old.end(), now.begin() + c.image.size()));
    } else if (c.failFrom < 0) {
      // Left out where writes fail, since the rollback can't write either; that case is judged by
      // its result and log.
      EXPECT_EQ(now, old);
    }
    for (const std::string& log : c.logs) EXPECT_GE(logCount(log), 1) << log;
  }
}

// The number of bytes to digest comes from the header stored in the partition, so it has to be
// bounded by the partition's real size: 5000 claimed against 600 present. The digest "00" could
// not match anyway, which is why the log line is checked to tell the reason.
TEST_F(WaveformTest, AHeaderLengthBeyondThePartitionFailsTheCheck) {
  // The image stored claims more bytes than the partition holds.
  std::vector<uint8_t> stored = image(600, 5000);
  writeBytes(partition(), stored);
  EXPECT_FALSE(md5Checked(partition(), "00", "new waveform file"));
  EXPECT_GE(logCount("new waveform file length 5000 exceeds the partition size 600"), 1);
  // A header length of 0 checks the whole partition.
  std::vector<uint8_t> whole = image(600, 0);
  writeBytes(partition(), whole);
  EXPECT_TRUE(md5Checked(partition(), md5(whole.data(), whole.size()).c_str(), "x"));
  // A partition shorter than a header fails.
  writeText(partition(), "short");
  EXPECT_FALSE(md5Checked(partition(), "00", "x"));
}

TEST_F(WaveformTest, ThroughTheServiceAndUpdateWaveFile2DoesNothing) {
  ZQEink s(config());
  std::vector<uint8_t> old = readBytes(partition());
  EXPECT_FALSE(s.UpdateWaveFile2(partition()));
  EXPECT_EQ(readBytes(partition()), old);
  std::vector<uint8_t> img = image(2048, 2048);
  EXPECT_TRUE(s.UpdateWaveFile(img));
  EXPECT_TRUE(std::equal(img.begin(), img.end(), readBytes(partition()).begin()));
  FaultyWriter dropping;
  dropping.drop = 1;
  s.setWaveformWriter(&dropping);
  // Seed 3 differs from the image stored before. The lost write makes the check fail, and the
  // partition must then hold all 2048 bytes of the previous update again, not just the 1024 this
  // one covers.
  EXPECT_FALSE(s.UpdateWaveFile(image(1024, 1024, 3)));
  EXPECT_TRUE(std::equal(img.begin(), img.end(), readBytes(partition()).begin()));
}

TEST_F(WaveformTest, MissingPartitionIsRefusedBeforeAnyWrite) {
  std::filesystem::remove(partition());
  EXPECT_FALSE(WaveformUpdate(image(100, 100), partition()));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "read old waveform file error"));
  // An update that opened the path with creation would leave a new file here.
  EXPECT_FALSE(std::filesystem::exists(partition()));
}

}  // namespace
