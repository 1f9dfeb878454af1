#include <ui/Region.h>

namespace android {

void Region::set(const Rect& r) {
  rects_.clear();
  rects_.push_back(r);
}

void Region::addRectUnchecked(int l, int t, int r, int b) { rects_.emplace_back(l, t, r, b); }

}  // namespace android
