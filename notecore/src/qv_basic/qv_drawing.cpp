#include "qv_basic/qv_drawing.h"

#include <utility>

BitmapInfo& BitmapInfo::operator=(BitmapInfo&& other) noexcept {
  origin_bitmap = std::move(other.origin_bitmap);
  resize_bitmap = std::move(other.resize_bitmap);
  rect = other.rect;
  angle = other.angle;
  return *this;
}

BitmapInfo::~BitmapInfo() = default;
