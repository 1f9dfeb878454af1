// Where the property stand-in keeps its files: the folder named by the
// environment variable PLATFORM_PROPERTY_ROOT when it is set, else
// "/data/local/tmp/properties"; a test or a program may set another folder.
#pragma once

#include <string>

namespace platform {

void setPropertyRoot(const std::string& folder);
std::string propertyRoot();

}  // namespace platform
