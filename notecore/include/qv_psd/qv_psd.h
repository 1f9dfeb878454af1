// Helpers for reading Photoshop documents (big-endian): byte swaps of 32- and
// 16-bit values and the test for the image-resource ids that carry an image
// source identifier.
#pragma once

#include <cstdint>

namespace kelvo_qv_process {
namespace pennibrixpsd {

// The value with its four bytes in reverse order.
uint32_t swapInt32(uint32_t value);
// The value with its two bytes in reverse order.
uint16_t swapShort16(uint16_t value);
// Whether the id is one of 1065, 1074, 1075, 1076, 1078, 1080, 1082, 1083,
// 1088 and 3000; logs the answer.
bool checkIfImageSourceUniqueIdentifierInImageResourceIDs(uint16_t id);

}  // namespace pennibrixpsd
}  // namespace kelvo_qv_process
