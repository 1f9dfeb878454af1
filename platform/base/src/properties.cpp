#include <android-base/properties.h>
#include <cutils/properties.h>

namespace android {
namespace base {

std::string GetProperty(const std::string& key, const std::string& default_value) {
  char value[PROPERTY_VALUE_MAX];
  property_get(key.c_str(), value, "");
  return value[0] != '\0' ? std::string(value) : default_value;
}

bool SetProperty(const std::string& key, const std::string& value) {
  return property_set(key.c_str(), value.c_str()) == 0;
}

}  // namespace base
}  // namespace android
