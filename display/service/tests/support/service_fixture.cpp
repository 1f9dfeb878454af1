/*
 * Builds a temporary directory tree for a test, fills it with device nodes and stores, and deletes
 * it afterwards. SetUp sets root_, on which path() and config() build, so it has to run before
 * either is used. config() aims the service at that same tree, so tests can seed its inputs with
 * putItem or writeText and check results through item, readText and the log queries.
 */
#include "support/service_fixture.h"

#include <android-base/file.h>
#include <android-base/properties.h>
#include <platform/ebc_standin.h>
#include <platform/property_store.h>
#include <platform/vendor_storage_standin.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zqtest {

namespace fs = std::filesystem;
using zq::hardware::zqeink::V1_0::implementation::applyRoot;
using zq::hardware::zqeink::V1_0::implementation::defaultServiceConfig;

void ServiceFixture::SetUp() {
  // mkdtemp replaces the X characters in place, so the name must be a writable array.
  char name[] = "/tmp/zqeink_test.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  root_ = name;
  // Parents are created too: the by-name entry also makes /dev, where the vendor storage and the
  // EBC device are placed.
  for (const char* dir : {"/dev/block/by-name", "/sys/class/power_supply/battery", "/sys/power",
                          "/data/vendor/eink", "/properties"}) {
    fs::create_directories(root_ + dir);
  }
  ASSERT_TRUE(platform::vendorStorageStandinCreate(path("/dev/vendor_storage")));
  writeText(path("/sys/class/power_supply/battery/batt_protect"), "");
  writeText(path("/sys/class/power_supply/battery/batt_maintain"), "");
  writeText(path("/sys/power/mem_sleep"), "");
  writeText(path("/sys/power/state"), "");
  writeText(path("/dev/block/by-name/waveform"), std::string(4096, '\x5a'));
  platform::propertySetStoreFile(path("/properties/store"));
  writeText(path("/properties/store"), "");
  makePanel(64, 48, 64);
  platform::logSetEcho(getenv("ZQEINK_TEST_ECHO") != nullptr);
  // Started last, so the log queries cover what the test causes rather than the setup above.
  platform::logCaptureBegin();
}

void ServiceFixture::TearDown() {
  platform::logCaptureEnd();
  fs::remove_all(root_);
}

ServiceConfig ServiceFixture::config() const {
  ServiceConfig c = defaultServiceConfig();
  applyRoot(root_, &c.paths);
  for (auto& entry : c.methods) entry.second.uids.insert(getuid());
  for (auto& entry : c.listenerNames) entry.second.uids.insert(getuid());
  // Assignment replaces the default roots, while the uids above are added to those already
  // allowed.
  c.debugRoots = {root_ + "/sys"};
  c.pictureRoots = {root_};
  return c;
}

// Needs the whole line and the priority to match, whereas logCount takes a substring at any
// priority and counts lines: two hits in one line add one.
bool ServiceFixture::logHas(int priority, const std::string& text) const {
  for (const auto& line : platform::logCapturedLines()) {
    if (line.priority == priority && line.text == text) return true;
  }
  return false;
}

int ServiceFixture::logCount(const std::string& text) const {
  int n = 0;
  for (const auto& line : platform::logCapturedLines()) {
    if (line.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

std::vector<std::string> ServiceFixture::logTexts() const {
  std::vector<std::string> texts;
  for (const auto& line : platform::logCapturedLines()) texts.push_back(line.text);
  return texts;
}

void ServiceFixture::putItem(uint16_t id, const std::string& value) {
  ASSERT_TRUE(platform::vendorStorageStandinPut(path("/dev/vendor_storage"), id, value));
}

bool ServiceFixture::item(uint16_t id, std::string* value) const {
  return platform::vendorStorageStandinGet(path("/dev/vendor_storage"), id, value);
}

void ServiceFixture::setProperty(const std::string& key, const std::string& value) {
  ASSERT_TRUE(android::base::SetProperty(key, value));
}

std::string ServiceFixture::property(const std::string& key) const {
  // An empty property also yields the fallback, so it reads the same as an unset one.
  return android::base::GetProperty(key, "<missing>");
}

std::string ServiceFixture::readText(const std::string& path) {
  std::string text;
  // The result is dropped, so an unreadable file gives the same empty string as an empty one.
  android::base::ReadFileToString(path, &text, true);
  return text;
}

void ServiceFixture::writeText(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is flushed before a
  // caller reads the file back.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<uint8_t> ServiceFixture::readBytes(const std::string& path) {
  std::string text = readText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void ServiceFixture::writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeText(path, std::string(bytes.begin(), bytes.end()));
}

void ServiceFixture::writePngPixels(const std::string& path, int w, int h, int channels,
                                    const std::vector<uint8_t>& pixels) {
  // Indexed by channels - 1, so 3 channels pick PNG_FORMAT_RGB; channels must be 1 to 4.
  static const png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB,
                                         PNG_FORMAT_RGBA};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = kFormats[channels - 1];
  // A row stride of 0 means tightly packed rows: 4 pixels of 3 channels take 12 bytes, with no
  // padding.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
      << image.message;
}

void ServiceFixture::makePanel(int w, int h, int vir_w) {
  ASSERT_TRUE(platform::ebcStandinCreate(path("/dev/ebc"), platform::ebcStandinPanel(w, h, vir_w)));
}

}  // namespace zqtest
