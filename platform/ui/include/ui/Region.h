// Stand-in for Android's region: a list of rectangles. set replaces the whole
// region by one rectangle; addRectUnchecked appends one without merging or
// checking it.
#pragma once

#include <ui/Rect.h>

#include <cstddef>
#include <vector>

namespace android {

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r) { set(r); }

  void set(const Rect& r);
  void addRectUnchecked(int l, int t, int r, int b);

  // The rectangles in the order they were given.
  const Rect* begin() const { return rects_.data(); }
  const Rect* end() const { return rects_.data() + rects_.size(); }
  size_t size() const { return rects_.size(); }

 private:
  std::vector<Rect> rects_;
};

}  // namespace android
