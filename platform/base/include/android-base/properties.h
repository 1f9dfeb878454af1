// Stand-in for the system-property calls of the Android base library. Each
// property is one file named after its key under the property root (see
// <platform/property_root.h>); a missing or empty property reads as the
// caller's default.
#pragma once

#include <string>

namespace android {
namespace base {

// The property's value, or `default_value` when it is missing or empty.
std::string GetProperty(const std::string& key, const std::string& default_value);

// Sets the property; false when the key is not a property name or the value
// could not be stored. A reader sees the old or the new value, never a part.
bool SetProperty(const std::string& key, const std::string& value);

}  // namespace base
}  // namespace android
