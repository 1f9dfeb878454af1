// The vendor-storage device as the display service reaches it: open the node,
// issue an item request with the 128-byte request record, close. On the
// device these are open(2), ioctl(2) and close(2) on "/dev/vendor_storage".
//
// Stand-in: the node is a regular file that holds the items (see
// <platform/vendor_storage_standin.h>); requests are served from it under an
// advisory lock, so several processes may share one store.
#pragma once

namespace platform {

// Request codes of the vendor-storage driver.
constexpr unsigned long kVendorStorageReadItem = 0x40047601;
constexpr unsigned long kVendorStorageWriteItem = 0x40047602;

// A descriptor of the node opened read-write, or -1 with errno set.
int vendorStorageOpen(const char* path);
// 0 on success; -1 with errno set when the driver refuses the request.
int vendorStorageIoctl(int fd, unsigned long request, void* record);
void vendorStorageClose(int fd);

}  // namespace platform
