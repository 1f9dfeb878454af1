// The contour records of the finders' scan and their tree: a record per
// border found (its kind, its place among its parent's children, the range
// of its points), the lookup of a new border's parent among the borders
// found before (ParentIndex), and at the end the tree in the order the
// contours are handed out and their (next, previous, first child, parent)
// links. Takes the borders as the scan finds them; gives the output order
// and links. The per-border steps (filing, the parent lookup, the insert)
// are inline for the scan; the once-a-call steps are compiled in
// findContoursByBit_tree.cpp.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/types_c.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <vector>

#include "findContoursByBit_labels.h"

namespace cv {
namespace bitcontours {

// Everything here has hidden visibility: the per-border steps inline into
// the scan, and a copy the compiler keeps out of line is called directly
// rather than through the library's PLT.
#pragma GCC visibility push(hidden)

// A border found, with its place in the contour tree. Records live in one
// vector and name each other by index; the frame (the image's outside, a
// hole) is record 0, and kNone stands for no record. The links are kept as
// cvInsertNodeIntoTree keeps them: a new child goes first in its parent's
// list, and a child of the frame has no parent link.
constexpr int kNone = -1;

struct ContourInfoZX {
  int parent;  // the record the scan took as parent (the frame included)
  int hNext, hPrev, vNext, vPrev;
  CvPoint origin;
  int is_hole;
  int first, count;  // the contour's points in the scanner's buffer
  int index;         // place in the output order
};

// The bounding rectangle of n points.
inline CvRect pointsBoundingRect(const cv::Point* q, int n) {
  int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
  for (const cv::Point* e = q + n; q != e; ++q) {
    minX = std::min(minX, q->x);
    maxX = std::max(maxX, q->x);
    minY = std::min(minY, q->y);
    maxY = std::max(maxY, q->y);
  }
  return cvRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Records reserved a call: room for the borders of a busy stroke (a pencil's
// hundred or so) without growing the vectors.
constexpr size_t kReservedRecords = 256;

// The kept contour records filed by mark, oldest first, for the parent
// lookup. A record whose rectangle ends above the scan row can hold no later
// reference pixel (those lie on the scan row), so it is dropped from its list
// when a lookup meets it.
// A lookup's reference pixel carries the mark, so it lies on a border filed
// under it: a mark with one record answers with that record, and rectangles
// (bounding the border's points, which bound its pixels) are measured only
// for marks that several borders have taken.
class ParentIndex {
 public:
  // A record filed under a mark. The entries of all marks lie in one vector,
  // each mark's list linked through `next` from head_ to tail_, oldest first.
  struct Entry {
    int x, y, width, height;  // the record's rectangle once measured
    int info;
    int next;
    bool measured;
  };
  // entries: the caller's vector, emptied here, that holds the index's entries.
  ParentIndex(const std::vector<ContourInfoZX>* records, const std::vector<cv::Point>* points,
              std::vector<Entry>& entries)
      : records_(records), points_(points), entries_(entries) {
    std::fill(std::begin(head_), std::end(head_), kNone);
    std::fill(std::begin(tail_), std::end(tail_), kNone);
    entries_.clear();
    entries_.reserve(kReservedRecords);
  }
  void add(int mark, int info) {
    const int i = static_cast<int>(entries_.size());
    entries_.push_back(Entry{0, 0, 0, 0, info, kNone, false});
    if (tail_[mark] == kNone)
      head_[mark] = i;
    else
      entries_[tail_[mark]].next = i;
    tail_[mark] = i;
  }
  // The oldest record under mark whose rectangle holds pt, which carries
  // mark; kNone when none.
  int oldestHolding(int mark, CvPoint pt) {
    const int only = head_[mark];
    if (only != kNone && only == tail_[mark]) return entries_[only].info;
    int found = kNone;
    int last = kNone;
    int* link = &head_[mark];
    for (int i = *link; i != kNone; i = entries_[i].next) {
      Entry& e = entries_[i];
      if (!e.measured) measure(e);
      if (e.y + e.height <= pt.y) {
        *link = e.next;  // dropped
        continue;
      }
      if (found == kNone && static_cast<unsigned>(pt.x - e.x) < static_cast<unsigned>(e.width) &&
          static_cast<unsigned>(pt.y - e.y) < static_cast<unsigned>(e.height))
        found = e.info;
      link = &e.next;
      last = i;
    }
    tail_[mark] = last;
    return found;
  }

 private:
  // Takes the rectangle of e's record from its points.
  void measure(Entry& e) const {
    const ContourInfoZX& r = (*records_)[e.info];
    const CvRect b = pointsBoundingRect(points_->data() + r.first, r.count);
    e.x = b.x;
    e.y = b.y;
    e.width = b.width;
    e.height = b.height;
    e.measured = true;
  }
  const std::vector<ContourInfoZX>* records_;
  const std::vector<cv::Point>* points_;
  std::vector<Entry>& entries_;
  int head_[kMarks];
  int tail_[kMarks];
};

// Puts record `node` first among the children of `parent`; a child of the
// frame gets no parent link.
inline void insertIntoTree(std::vector<ContourInfoZX>& records, int node, int parent) {
  ContourInfoZX& n = records[node];
  ContourInfoZX& p = records[parent];
  n.vPrev = parent != 0 ? parent : kNone;
  n.hNext = p.vNext;
  if (p.vNext != kNone) records[p.vNext].hPrev = node;
  p.vNext = node;
}

// The records below the frame (record 0) in pre-order, each list of children
// in its order, as cvTreeToNodeSeq walks them, into `order` (emptied first);
// each record's index is set to its place there.
void preOrder(std::vector<ContourInfoZX>& records, std::vector<int>& order);

// The (next, previous, first child, parent) links of the records in `order`
// by their output indices, -1 for none, into links[0 .. order.size()).
void treeLinks(const std::vector<ContourInfoZX>& records, const std::vector<int>& order, cv::Vec4i* links);

#pragma GCC visibility pop

}  // namespace bitcontours
}  // namespace cv
