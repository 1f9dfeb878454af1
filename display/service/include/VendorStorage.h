// Items of the vendor storage: read, write and clear one item through the
// vendor-storage driver's node, opened for each request and closed after it.
#pragma once

#include <zq/hardware/zqeink/1.0/types.h>

#include <cstdint>
#include <string>

namespace zq::hardware::zqeink::V1_0::implementation {

// The driver's request record, passed by address to both requests.
struct vendor_storage_req {
  uint32_t tag;  // kVendorStorageTag
  uint16_t id;   // the item id: the low 16 bits of the NvID
  uint16_t len;  // read: 120 in, the item's length out; write: data bytes
  uint8_t data[120];
};
static_assert(sizeof(vendor_storage_req) == 128, "vendor_storage_req is 128 bytes");

constexpr uint32_t kVendorStorageTag = 0x56524551;  // "QERV"
constexpr size_t kVendorItemMax = sizeof(vendor_storage_req::data);

// On success `value` holds the item's text ("null" when it is empty; left as
// passed when the driver reports length 0); on failure "err" (node not
// opened) or "null" (request refused). Values are logged as loggableValue shows them.
bool VendorStorageRead(const std::string& node, NvID id, std::string& value);
// Writes the value (its bytes up to a zero byte); a value longer than the
// 120-byte item is refused.
bool VendorStorageWrite(const std::string& node, NvID id, const std::string& value);
// Writes 120 zero bytes.
bool VendorStorageClearID(const std::string& node, NvID id);

// The items any caller may read: build, model and board texts that the
// system's properties show to everyone anyway, the panel's VCOM and the
// battery use time (DISPLAY_ID, MODEL_NAME, HW_BOARD_ID, EINK_VCOM,
// BATTERY_USE_TIME). The serial number identifies the device, and an item the
// service gives no meaning to may hold another identity (a MAC address, an
// IMEI). The driver sees the low 16 bits of the id.
bool readableByAnyone(NvID id);

// The text every log line shows for an item's value: the value itself for
// the items anyone may read, else "<item N, L bytes>" (the item and the
// value's length), so that no identity reaches the log.
std::string loggableValue(NvID id, const std::string& value);

}  // namespace zq::hardware::zqeink::V1_0::implementation
