/*
 * Runs isAcceptedInputDeviceName over a table of names: in these rows "Wacom" or "i2c" lets a name
 * pass unless it also holds "rockchip", "key" or "gsensor".
 */
#include "tools/devicefilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeviceFilterTest, KeepsDigitiserNamesOnly) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"Wacom I2C Digitizer", true},
      {"i2c pen digitiser", true},
      {"hid-over-i2c 2D1F:0163", true},
      {"Keyboard on i2c", true},  // the tests are case-sensitive: "Key" is not "key"
      {"rockchip i2c touch", false},
      {"Wacom rockchip", false},
      {"gpio-keys", false},
      {"Wacom keys", false},
      {"gsensor i2c", false},
      {"wacom pen", false},
      {"I2C pen", false},
      {"goodix-ts", false},
      {"", false},
      {nullptr, false},
  };
  // The null row requires the filter to test the pointer before it searches the name.
  for (const auto& c : cases) {
    EXPECT_EQ(isAcceptedInputDeviceName(c.name), c.accepted) << (c.name ? c.name : "(null)");
  }
}

}  // namespace
