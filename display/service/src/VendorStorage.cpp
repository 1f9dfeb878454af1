#include "VendorStorage.h"

#include <platform/vendor_storage.h>

#include <cstring>

#include "zqeink_log.h"

namespace zq::hardware::zqeink::V1_0::implementation {

namespace {

uint16_t itemId(NvID id) { return static_cast<uint16_t>(static_cast<uint32_t>(id) & 0xffff); }

// Opens the node, issues one request, closes; the driver's answer, or false
// with "vendor_storage open fail!" logged when the node does not open.
bool request(const std::string& node, unsigned long code, vendor_storage_req* req, int* ret) {
  int fd = platform::vendorStorageOpen(node.c_str());
  if (fd < 0) {
    ZLOGE("vendor_storage open fail!");
    return false;
  }
  *ret = platform::vendorStorageIoctl(fd, code, req);
  platform::vendorStorageClose(fd);
  return true;
}

bool write(const std::string& node, vendor_storage_req* req) {
  int ret = 0;
  if (!request(node, platform::kVendorStorageWriteItem, req, &ret)) return false;
  if (ret != 0) {
    ZLOGE("vendor write error! ret: %d", ret);
    return false;
  }
  return true;
}

}  // namespace

bool readableByAnyone(NvID id) {
  switch (static_cast<NvID>(itemId(id))) {
    case NvID::DISPLAY_ID:
    case NvID::MODEL_NAME:
    case NvID::HW_BOARD_ID:
    case NvID::EINK_VCOM:
    case NvID::BATTERY_USE_TIME:
      return true;
    default:
      return false;
  }
}

std::string loggableValue(NvID id, const std::string& value) {
  if (readableByAnyone(id)) return value;
  return "<item " + std::to_string(itemId(id)) + ", " + std::to_string(value.size()) + " bytes>";
}

bool VendorStorageRead(const std::string& node, NvID id, std::string& value) {
  vendor_storage_req req;
  std::memset(&req, 0, sizeof req);
  req.tag = kVendorStorageTag;
  req.id = itemId(id);
  req.len = kVendorItemMax;
  int ret = 0;
  if (!request(node, platform::kVendorStorageReadItem, &req, &ret)) {
    value = "err";
    return false;
  }
  if (ret != 0) {
    ZLOGE("Can not find the id ret: %d", ret);
    value = "null";
    return false;
  }
  if (req.len == 0) return true;
  size_t n = 0;
  while (n < kVendorItemMax && req.data[n] != 0) ++n;
  value.assign(reinterpret_cast<const char*>(req.data), n);
  ZLOGD("value: %s retvalue len: %zu", loggableValue(id, value).c_str(), value.size());
  if (value.empty()) value = "null";
  return true;
}

bool VendorStorageWrite(const std::string& node, NvID id, const std::string& value) {
  if (value.size() > kVendorItemMax) {
    ZLOGE("vendor write error! value of %zu bytes is longer than %zu", value.size(), kVendorItemMax);
    return false;
  }
  vendor_storage_req req;
  std::memset(&req, 0, sizeof req);
  req.tag = kVendorStorageTag;
  req.id = itemId(id);
  req.len = static_cast<uint16_t>(value.size());
  // The copy stops at a zero byte inside the value; the rest stays zero.
  for (size_t i = 0; i < value.size() && value[i] != '\0'; ++i) {
    req.data[i] = static_cast<uint8_t>(value[i]);
  }
  return write(node, &req);
}

bool VendorStorageClearID(const std::string& node, NvID id) {
  vendor_storage_req req;
  std::memset(&req, 0, sizeof req);
  req.tag = kVendorStorageTag;
  req.id = itemId(id);
  req.len = kVendorItemMax;
  return write(node, &req);
}

}  // namespace zq::hardware::zqeink::V1_0::implementation
