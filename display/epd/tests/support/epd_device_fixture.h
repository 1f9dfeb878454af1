// A stand-in EBC device in a temporary folder, selected as the device path,
// with its own property store, for the session and post tests.
#pragma once

#include "support/test_support.h"

#include <cutils/properties.h>
#include <platform/ebc_device.h>
#include <platform/ebc_standin.h>
#include <platform/log_capture.h>
#include <platform/property_store.h>

#include <gtest/gtest.h>

#include <string>

namespace epdtest {

class EbcDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("ebc");
    platform::propertySetStoreFile(dir_.file("props"));
    ebc_set_device_path(path_.c_str());
    platform::logCaptureBegin();
  }
  void TearDown() override {
    platform::logCaptureEnd();
    ebc_set_device_path(nullptr);
    platform::propertySetStoreFile("");
  }
  bool makeDevice(const platform::EbcStandinSetup& s) { return platform::ebcStandinCreate(path_, s); }
  static int logCount(const std::string& needle) {
    int n = 0;
    for (const auto& l : platform::logCapturedLines()) n += l.text.find(needle) != std::string::npos;
    return n;
  }

  testsupport::TempDir dir_;
  std::string path_;
};

}  // namespace epdtest
