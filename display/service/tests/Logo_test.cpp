#include "Logo.h"

#include <android/log.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "ZQEink.h"
#include "support/service_fixture.h"

namespace {

using zq::hardware::zqeink::V1_0::LogoID;
using zq::hardware::zqeink::V1_0::implementation::Transfer;
using zq::hardware::zqeink::V1_0::implementation::TransferPngToBmp;
using zq::hardware::zqeink::V1_0::implementation::ZQEink;
using zqtest::ServiceFixture;

// Pixel (x, y) of a w-wide picture carries the gray level (x + y * w) % 16.
uint8_t levelAt(int x, int y, int w) { return static_cast<uint8_t>((x + y * w) % 16); }

class LogoTest : public ServiceFixture {
 protected:
  std::string standby() { return path("/data/vendor/eink/standby.bmp"); }
  std::string png(const char* name) { return path(std::string("/") + name); }
  // A picture whose levels identify each pixel, in `channels` channels.
  std::string patterned(int w, int h, int channels = 4) {
    std::string file = png("pattern.png");
    writePng(file, w, h, channels, [w, channels](int x, int y, int c) {
      return static_cast<uint8_t>(channels == 4 && c == 3 ? 255 : levelAt(x, y, w) * 17);
    });
    return file;
  }
  bool convert(const std::string& source) {
    return TransferPngToBmp(source.c_str(), standby().c_str(), path("/dev/ebc"), {root()});
  }
};

TEST_F(LogoTest, ColoursBecomeSixteenLevels) {
  struct Case {
    const char* what;
    uint8_t r, g, b;
    uint8_t level;
  } cases[] = {
      {"white", 255, 255, 255, 15}, {"black", 0, 0, 0, 0},       {"red", 255, 0, 0, 1},
      {"green", 0, 255, 0, 8},      {"blue", 0, 0, 255, 4},      {"mid-gray", 128, 128, 128, 8},
  };
  for (const Case& c : cases) {
    // 40 x 48 on a panel whose rows are 64 bytes: columns 40..63 stay white.
    writePng(png("c.png"), 40, 48, 4, [&c](int, int, int ch) {
      const uint8_t v[4] = {c.r, c.g, c.b, 255};
      return v[ch];
    });
    ASSERT_TRUE(convert(png("c.png"))) << c.what;
    std::vector<uint8_t> out = readBytes(standby());
    ASSERT_EQ(out.size(), 64u * 48) << c.what;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(out[y * 64 + x], x < 40 ? c.level : 15) << c.what << " at " << x << "," << y;
      }
    }
  }
  struct stat st;
  ASSERT_EQ(stat(standby().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(LogoTest, FormatsOtherThanRgbaAreConverted) {
  for (int channels : {1, 2, 3, 4}) {
    ASSERT_TRUE(convert(patterned(64, 48, channels))) << channels;
    std::vector<uint8_t> out = readBytes(standby());
    ASSERT_EQ(out.size(), 64u * 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(out[y * 64 + x], levelAt(x, y, 64)) << channels;
  }
}

TEST_F(LogoTest, RotationsLayOutThePicture) {
  // Panel rows of 8 bytes; portrait pictures 4 x 8, a landscape one 8 x 4.
  makePanel(8, 8, 8);
  struct Case {
    const char* what;
    const char* hwrotation;
    const char* brand;
    const char* orientation;
    int w, h;
    int rows;
    // Where pixel (x, y) lands: row, column.
    int (*row)(int x, int y, int w, int h);
    int (*col)(int x, int y, int w, int h);
  } cases[] = {
      {"0", "0", nullptr, nullptr, 4, 8, 8, [](int, int y, int, int) { return y; },
       [](int x, int, int, int) { return x; }},
      {"90 clockwise", "90", nullptr, nullptr, 4, 8, 4, [](int x, int, int, int) { return x; },
       [](int, int y, int, int h) { return h - 1 - y; }},
      {"270 counter-clockwise", "270", nullptr, nullptr, 4, 8, 4,
       [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int) { return y; }},
      {"90 landscape unrotated", "90", nullptr, nullptr, 8, 4, 4, [](int, int y, int, int) { return y; },
       [](int x, int, int, int) { return x; }},
      {"brand orientation 270 wins", "0", "Pennibrix", "ORIENTATION_270", 4, 8, 4,
       [](int x, int, int w, int) { return w - 1 - x; }, [](int, int y, int, int) { return y; }},
      {"brand orientation 90: hwrotation decides", "90", "Pennibrix", "ORIENTATION_90", 4, 8, 4,
       [](int x, int, int, int) { return x; }, [](int, int y, int, int h) { return h - 1 - y; }},
      {"other brand ignores orientation", "0", "Other", "ORIENTATION_270", 4, 8, 8,
       [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
      {"180 turns the whole frame", "180", nullptr, nullptr, 4, 8, 8,
       [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return 7 - x; }},
      {"unsupported value: unrotated", "45", nullptr, nullptr, 4, 8, 8,
       [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(path("/properties/store"), "");
    setProperty("ro.vendor.sf.hwrotation", c.hwrotation);
    if (c.brand != nullptr) setProperty("ro.product.brand", c.brand);
    if (c.orientation != nullptr) setProperty("ro.surface_flinger.primary_display_orientation", c.orientation);
    ASSERT_TRUE(convert(patterned(c.w, c.h)));
    std::vector<uint8_t> out = readBytes(standby());
    ASSERT_EQ(out.size(), static_cast<size_t>(c.rows) * 8);
    std::vector<int> written(out.size(), 0);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        size_t at = static_cast<size_t>(c.row(x, y, c.w, c.h)) * 8 + c.col(x, y, c.w, c.h);
        ASSERT_LT(at, out.size());
        EXPECT_EQ(out[at], levelAt(x, y, c.w)) << x << "," << y;
        written[at] = 1;
      }
    }
    for (size_t i = 0; i < out.size(); ++i) {
      if (!written[i]) {
        EXPECT_EQ(out[i], 15) << "byte " << i << " outside the picture";
      }
    }
  }
}

// A PNG whose header claims w x h.
void patchSize(const std::string& file, uint32_t w, uint32_t h) {
  std::vector<uint8_t> bytes = ServiceFixture::readBytes(file);
  auto put = [&bytes](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, w);
  put(20, h);
  put(29, static_cast<uint32_t>(crc32(0, bytes.data() + 12, 17)));
  ServiceFixture::writeBytes(file, bytes);
}

TEST_F(LogoTest, BadPicturesLeaveTheOldFile) {
  writeText(standby(), "old");
  writeText(png("text.png"), "not a png at all");
  writePng(png("wide.png"), 65, 10, 4, [](int, int, int) { return 0; });
  writePng(png("huge.png"), 1, 1, 4, [](int, int, int) { return 0; });
  patchSize(png("huge.png"), 100000, 100000);
  // A colour-mapped picture.
  {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 2;
    const uint8_t map[6] = {0, 0, 0, 255, 255, 255};
    const uint8_t px[16] = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0};
    ASSERT_TRUE(png_image_write_to_file(&image, png("palette.png").c_str(), 0, px, 0, map));
  }
  struct Case {
    const char* what;
    std::string source;
    const char* log;
  } cases[] = {
      {"not a PNG", png("text.png"), "read png from file:"},
      {"missing", png("none.png"), "read png from file:"},
      {"palette", png("palette.png"), "Png get data Failed(size=16):"},
      {"wider than the panel", png("wide.png"), "Png size 65x10 exceeds the panel (at most 64 a side)"},
      {"huge", png("huge.png"), "Png size 100000x100000 exceeds the panel (at most 64 a side)"},
  };
  for (const Case& c : cases) {
    clearLog();
    EXPECT_FALSE(convert(c.source)) << c.what;
    EXPECT_GE(logCount(c.log), 1) << c.what;
    EXPECT_EQ(readText(standby()), "old") << c.what;
  }
  // On a panel of 64 x 100, a picture 65 wide passes the size bound but not
  // the row length.
  makePanel(64, 100, 64);
  clearLog();
  EXPECT_FALSE(convert(png("wide.png")));
  EXPECT_GE(logCount("Png 65x10 does not fit the panel's row of 64 bytes (rotation 0)"), 1);
  EXPECT_EQ(readText(standby()), "old");
  clearLog();
  EXPECT_FALSE(TransferPngToBmp(nullptr, standby().c_str(), path("/dev/ebc"), {root()}));
  EXPECT_TRUE(logHas(ANDROID_LOG_ERROR, "The path src or dest is null!!"));
  std::filesystem::remove(path("/dev/ebc"));
  EXPECT_FALSE(convert(patterned(64, 48)));
  EXPECT_GE(logCount("open " + path("/dev/ebc") + " faild."), 1);
  EXPECT_EQ(readText(standby()), "old");
}

TEST_F(LogoTest, TransferOutcomes) {
  ServiceFixture::writeText(standby(), "old");
  auto paths = config().paths;
  EXPECT_EQ(Transfer(LogoID::STANDBY, "default", paths, {root()}), 0);
  EXPECT_FALSE(std::filesystem::exists(standby()));
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 1  src: default"));
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 0"));
  clearLog();
  EXPECT_EQ(Transfer(LogoID::STANDBY, "default", paths, {root()}), 1);
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 1"));
  EXPECT_EQ(Transfer(static_cast<LogoID>(3), patterned(64, 48), paths, {root()}), 0);
  EXPECT_FALSE(std::filesystem::exists(standby()));
  EXPECT_EQ(Transfer(LogoID::POWEROFF, patterned(64, 48), paths, {root()}), 1);
  EXPECT_EQ(readBytes(path("/data/vendor/eink/poweroff.bmp")).size(), 64u * 48);
  // A destination that cannot be written is a failure, and no temporary file stays.
  std::filesystem::remove_all(path("/data/vendor/eink"));
  clearLog();
  EXPECT_EQ(Transfer(LogoID::STANDBY, patterned(64, 48), paths, {root()}), 0);
  EXPECT_GE(logCount("create/open newfw file:" + standby() + " Failed:"), 1);
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 0"));
}

// A picture is read only from the configured folders, as a regular file with
// one link, opened without blocking: a FIFO with no writer is refused at once.
TEST_F(LogoTest, PicturesComeOnlyFromTheAllowedFolders) {
  namespace fs = std::filesystem;
  fs::create_directories(path("/pictures/sub"));
  writePng(path("/pictures/white.png"), 64, 48, 4, [](int, int, int) { return 255; });
  writePng(path("/outside.png"), 64, 48, 4, [](int, int, int) { return 255; });
  fs::create_symlink(path("/outside.png"), path("/pictures/link_out.png"));
  fs::create_symlink(path("/pictures/white.png"), path("/pictures/link_in.png"));
  fs::create_symlink(root(), path("/pictures/sub/up"));
  ASSERT_EQ(link(path("/outside.png").c_str(), path("/pictures/hard.png").c_str()), 0);
  ASSERT_EQ(mkfifo(path("/pictures/fifo.png").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string source;
    const char* log;  // null: converted
  } cases[] = {
      {"allowed picture", path("/pictures/white.png"), nullptr},
      {"outside every folder", path("/outside.png"), "outside the allowed roots"},
      {"'..' out of the folder", path("/pictures/../outside.png"), "not an absolute path without '..'"},
      {"relative path", "pictures/white.png", "not an absolute path without '..'"},
      {"link at the end, out", path("/pictures/link_out.png"), "read png from file:"},
      {"link at the end, in", path("/pictures/link_in.png"), "read png from file:"},
      {"link in the middle, out", path("/pictures/sub/up/outside.png"), "outside the allowed roots"},
      {"hard link", path("/pictures/hard.png"), "a file with more than one link"},
      {"FIFO without a writer", path("/pictures/fifo.png"), "not a regular file under the allowed roots"},
      {"a folder", path("/pictures/sub"), "not a regular file under the allowed roots"},
      {"missing file", path("/pictures/none.png"), "read png from file:"},
  };
  auto c = config();
  c.pictureRoots = {path("/pictures")};
  ZQEink s(c);
  for (const Case& k : cases) {
    writeText(standby(), "old");
    clearLog();
    s.UpdateLogoByUser(LogoID::STANDBY, k.source);
    // A conversion that blocked would hold this wait for good: bound it.
    auto done = std::async(std::launch::async, [&s] { s.waitForPictureConversions(); });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << k.what << ": the conversion is blocked";
      int unblock = open(path("/pictures/fifo.png").c_str(), O_WRONLY | O_NONBLOCK);
      if (unblock >= 0) close(unblock);
      done.wait();
    }
    if (k.log == nullptr) {
      EXPECT_EQ(readBytes(standby()).size(), 64u * 48) << k.what;
      EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 1")) << k.what;
    } else {
      EXPECT_TRUE(readText(standby()) == "old") << k.what;
      EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 0")) << k.what;
      EXPECT_GE(logCount(k.log), 1) << k.what;
    }
  }
}

TEST_F(LogoTest, UpdateLogoByUserConvertsOnItsOwnThread) {
  ZQEink s(config());
  std::string source = patterned(64, 48);
  s.UpdateLogoByUser(LogoID::STANDBY, source);
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "Set logo by user custom: " + source));
  s.waitForPictureConversions();
  EXPECT_EQ(readBytes(standby()).size(), 64u * 48);
  EXPECT_TRUE(logHas(ANDROID_LOG_DEBUG, "logo transfer: 1"));
  // Two conversions of the same picture at once both end with a whole file.
  s.UpdateLogoByUser(LogoID::STANDBY, source);
  s.UpdateLogoByUser(LogoID::STANDBY, source);
  s.waitForPictureConversions();
  EXPECT_EQ(readBytes(standby()).size(), 64u * 48);
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path("/data/vendor/eink"))) {
    if (entry.path().filename() != "standby.bmp") ++leftovers;
  }
  EXPECT_EQ(leftovers, 0);
}

}  // namespace
