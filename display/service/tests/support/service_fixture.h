// A device in a temporary folder for the display service's tests: the
// vendor-storage store, the battery and suspend nodes, the waveform
// partition, the picture folder, the EBC device and the property store, with
// a configuration that points the service at them.
#pragma once

#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zq/hardware/zqeink/1.0/IEventListener.h>

#include "ServiceConfig.h"

namespace zqtest {

using zq::hardware::zqeink::V1_0::implementation::ServiceConfig;

using zq::hardware::zqeink::V1_0::Event;
using zq::hardware::zqeink::V1_0::IEventListener;

// Keeps every event it is sent.
struct RecordingListener : IEventListener {
  void onNotify(const Event& e) override { events.push_back(e); }
  std::vector<Event> events;
};

// The text a string-returning method hands to its result callback, which
// must be called exactly once: call(callback).
template <typename Call>
std::string handedBack(Call call) {
  std::string out;
  int calls = 0;
  call([&](const std::string& v) {
    out = v;
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  return out;
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The configuration for the folder: every path inside it, every method and
  // listener name open to the test's own uid, debug roots "<root>/sys",
  // pictures from anywhere in the folder.
  ServiceConfig config() const;
  std::string path(const std::string& relative) const { return root_ + relative; }
  const std::string& root() const { return root_; }

  // Log lines captured since the fixture began (or since clearLog()).
  void clearLog() { platform::logCaptureBegin(); }
  bool logHas(int priority, const std::string& text) const;
  int logCount(const std::string& text) const;
  std::vector<std::string> logTexts() const;

  // Vendor-storage items as the stand-in holds them.
  void putItem(uint16_t id, const std::string& value);
  bool item(uint16_t id, std::string* value) const;

  void setProperty(const std::string& key, const std::string& value);
  std::string property(const std::string& key) const;


 public:
  static std::string readText(const std::string& path);
  static void writeText(const std::string& path, const std::string& text);
  static std::vector<uint8_t> readBytes(const std::string& path);
  static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

  // Writes a PNG of w x h pixels of `channels` (1..4) 8-bit samples, each
  // pixel given by fill(x, y, channel).
  template <typename Fill>
  static void writePng(const std::string& path, int w, int h, int channels, Fill fill) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c)
          pixels[(static_cast<size_t>(y) * w + x) * channels + c] = fill(x, y, c);
    writePngPixels(path, w, h, channels, pixels);
  }
  static void writePngPixels(const std::string& path, int w, int h, int channels,
                             const std::vector<uint8_t>& pixels);


 protected:
  // Makes the EBC device with a panel of w x h and virtual width vir_w.
  void makePanel(int w, int h, int vir_w);

  std::string root_;
};

}  // namespace zqtest
