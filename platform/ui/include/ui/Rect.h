// Stand-in for Android's graphics rectangle: four signed 32-bit edges in the
// order left, top, right, bottom.
#pragma once

#include <cstdint>

namespace android {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  Rect() = default;
  Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  bool operator==(const Rect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
};

}  // namespace android
