// Test access to the vendor-storage stand-in's item file.
//
// File layout (little-endian): "VSSI", u32 flags, then item slots of 124
// bytes each: u16 id, u16 length (0..120), 120 data bytes. A write replaces
// the slot of its id or appends one; a read of an id without a slot is
// refused (ENOENT).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Flags of the store.
constexpr uint32_t kVendorStorageRefuseWrites = 1;  // every write request fails (EIO)
constexpr uint32_t kVendorStorageRefuseReads = 2;   // every read request fails (EIO)

// Creates (or empties) a store at `path`.
bool vendorStorageStandinCreate(const std::string& path, uint32_t flags = 0);
bool vendorStorageStandinSetFlags(const std::string& path, uint32_t flags);
// Stores the item's bytes (at most 120) as the driver would.
bool vendorStorageStandinPut(const std::string& path, uint16_t id, const std::string& bytes);
// The item's stored bytes (its length field's worth); false when absent.
bool vendorStorageStandinGet(const std::string& path, uint16_t id, std::string* bytes);

}  // namespace platform
