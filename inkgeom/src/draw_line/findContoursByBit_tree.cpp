// The once-a-call steps of the contour tree: see findContoursByBit_tree.h.
#include "findContoursByBit_tree.h"

namespace cv {
namespace bitcontours {

void preOrder(std::vector<ContourInfoZX>& records, std::vector<int>& order) {
  order.clear();
  // One less for the frame, which is not output; records must hold it, or the size would wrap.
  order.reserve(records.size() - 1);
  for (int node = records[0].vNext, level = 0; node != kNone;) {
    records[node].index = static_cast<int>(order.size());
    order.push_back(node);
    if (records[node].vNext != kNone) {
      node = records[node].vNext;
      ++level;
      continue;
    }
    // Parents climbed to are already in order, so only their next sibling is tried; a frame's
    // child has no vPrev, which ends the walk.
    while (node != kNone && records[node].hNext == kNone) {
      node = records[node].vPrev;
      if (--level < 0) node = kNone;
    }
    if (node != kNone) node = records[node].hNext;
  }
}

// Needs the indices preOrder set. If record 2 has child 3 and next sibling 1, order is 2, 3, 1 and
// links[0] is (2, -1, 1, -1).
void treeLinks(const std::vector<ContourInfoZX>& records, const std::vector<int>& order, cv::Vec4i* links) {
  auto idx = [&records](int q) { return q != kNone ? records[q].index : -1; };
  for (size_t i = 0; i < order.size(); ++i) {
    const ContourInfoZX& r = records[order[i]];
    links[i] = cv::Vec4i(idx(r.hNext), idx(r.hPrev), idx(r.vNext), idx(r.vPrev));
  }
}

}  // namespace bitcontours
}  // namespace cv
