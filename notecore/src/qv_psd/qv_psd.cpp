#include "qv_psd/qv_psd.h"

#include "tools/ulog.h"

namespace kelvo_qv_process {
namespace pennibrixpsd {

uint32_t swapInt32(uint32_t value) {
  return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
         ((value & 0xFF000000u) >> 24);
}

uint16_t swapShort16(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

bool checkIfImageSourceUniqueIdentifierInImageResourceIDs(uint16_t id) {
  // Bit k of the mask stands for id 1065 + k.
  constexpr uint32_t kSpecialIds = 0x86AE01u;
  const int offset = static_cast<int>(id) - 1065;
  const bool special = (offset >= 0 && offset <= 23 && ((kSpecialIds >> offset) & 1u) != 0) || id == 3000;
  if (special) {
    LOG(INFO) << "ImageSourceUniqueIdentifier in Special Image Resource IDs";
  } else {
    LOG(INFO) << "ImageSourceUniqueIdentifier not in Special Image Resource IDs";
  }
  return special;
}

}  // namespace pennibrixpsd
}  // namespace kelvo_qv_process
