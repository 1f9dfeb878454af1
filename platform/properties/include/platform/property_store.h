// Test access to the property stand-in's store file.
#pragma once

#include <string>

namespace platform {

// The store file; an empty path falls back to INKNOTE_PROPERTY_FILE (or none).
void propertySetStoreFile(const std::string& path);
std::string propertyStoreFile();

}  // namespace platform
