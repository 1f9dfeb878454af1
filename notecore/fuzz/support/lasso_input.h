// The input of the lasso operation fuzz target, one layout for the target
// that reads it and the seed generator that writes it: up to four lasso
// requests with the numbers Java hands over (every field is taken as it
// stands), then the strokes of the lasso region as stroke records.
//
//   u8 request count (1..4, taken modulo 4, plus 1)
//   per request: u8 step code, u8 flags (bit 0: the request carries the
//     small gray picture, bit 1: layer "LAYER1" instead of "MAINLAYER"),
//     the number fields in the order lasso_input.cpp visits them (i32, f32
//     and the f64 ellipse angle), u8 shape name (index into kLassoShapes),
//     u8 point count (0..16) and as many i32 pairs
//   u8 region stroke count (0..8), then per stroke u32 length and the
//     stroke record (the current layout, trail_to_data)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_lasso/qv_lasso_operation.h"

namespace fuzzsupport {

struct LassoRequest {
  LassoOperate op;
  bool withPicture = false;
  bool onLayer1 = false;
  uint8_t shape = 0;
};

struct LassoInput {
  std::vector<LassoRequest> requests;
  std::vector<TrailContainer> region;
};

// The shape names a request may pick (by index, modulo the count).
extern const char* const kLassoShapes[];
extern const size_t kLassoShapeCount;

// The bytes of `input` in the layout above (requests past four and strokes
// past eight are left out).
std::string encodeLassoInput(const LassoInput& input);
// False when the bytes end early or a stroke record does not decode. The
// strings of the requests are left as LassoOperate starts them; the shape
// name is set from its index.
bool decodeLassoInput(const uint8_t* data, size_t size, LassoInput& input);

}  // namespace fuzzsupport
