// Stand-in for the system-property calls of the Android base library, over
// the system-property stand-in (<cutils/properties.h>); a missing or empty
// property reads as the caller's default.
#pragma once

#include <string>

namespace android {
namespace base {

// The property's value, or `default_value` when it is missing or empty.
std::string GetProperty(const std::string& key, const std::string& default_value);

// Sets the property; false when it could not be stored.
bool SetProperty(const std::string& key, const std::string& value);

}  // namespace base
}  // namespace android
