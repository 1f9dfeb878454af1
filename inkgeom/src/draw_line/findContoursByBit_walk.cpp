// The border walk, compiled once for each label store: see
// findContoursByBit_walk.h.
#include "findContoursByBit_walk.h"

#include <algorithm>
#include <cstring>

namespace cv {
namespace bitcontours {

namespace {

// Room for more points of the scanner's buffer, full from its start to
// `out`: the buffer grows, and the new place of out is returned.
[[gnu::noinline]] cv::Point* growPoints(std::vector<cv::Point>& buffer, cv::Point* out) {
  const size_t used = static_cast<size_t>(out - buffer.data());
  buffer.resize(std::max<size_t>(2 * buffer.size(), 1024));
  return buffer.data() + used;
}

}  // namespace

template <class Store, bool kEveryPixel, bool kFarRows>
PointRange fetchContour(BorderWalkState<Store>* s, PixelPos i0, CvPoint pt, bool isHole, int nbd) {
  // The walk stores label bytes, which may alias anything reached through a
  // pointer: what it reads on every step is copied into locals first.
  Store st = s->store;
  const PackedBits bits = st.bits;
  const int64_t rowBytes = s->rowPixels >> 3;
  int64_t dl[kStepCodes];
  std::memcpy(dl, s->labelSteps, sizeof dl);
  constexpr bool farRows = kFarRows;

  // Points go to the scanner's buffer through a local cursor, in
  // bordered-image coordinates (the offset is added when they are handed
  // out); the cursor always has a free place after it. The walk keeps its
  // position as one word, y in the high half: the coordinates of the image's
  // pixels are not negative, so a step's packed delta moves both at once.
  std::vector<cv::Point>& buffer = *s->points;
  const size_t first = s->pointCount;
  if (buffer.size() <= first) buffer.resize(std::max<size_t>(2 * buffer.size(), 1024));
  cv::Point* out = buffer.data() + first;
  const cv::Point* end = buffer.data() + buffer.size();
  auto point = [](uint64_t xy) { return cv::Point(static_cast<int>(static_cast<uint32_t>(xy)), static_cast<int>(xy >> 32)); };
  auto pack = [](int x, int y) { return static_cast<uint64_t>(y) << 32 | static_cast<uint32_t>(x); };

  const int kind = isHole ? kHoleBorder : kOuterBorder;
  const int s_end = clockwiseStart(kind);
  // Clockwise search for the first ink neighbour.
  int dir = kFirstClockwise.dir[kind][neighbourCodes(bits, i0.b)];

  if (dir == s_end) {  // a single pixel
    st.setLabel(i0, nbd | kRightSide);
    *out++ = point(pack(pt.x, pt.y));
  } else {
    const int64_t i0l = i0.l;
    const int64_t i1l = i0.l + dl[dir];
    // i3 in bordered-image coordinates, and its label place; its bit address
    // only where the store is keyed by it.
    uint64_t xy = pack(pt.x, pt.y);
    using Place = typename Store::Place;
    const Place p0 = st.place(i0l), p1 = st.place(i1l);
    Place l3 = p0;
    const int64_t rowPixels = s->rowPixels;
    // i3's bit address where the store is keyed by it, else 0.
    auto bitOf = [&] {
      return Store::kKeyedByBit
                 ? static_cast<int64_t>(xy >> 32) * rowPixels + static_cast<int64_t>(static_cast<uint32_t>(xy))
                 : 0;
    };
    // The walk table's row for the direction of the last move; the walk
    // starts as if it had come to i0 from i1.
    unsigned row = static_cast<unsigned>(dir ^ 4) * kWindows;
    // The three rows around i3 interleaved (InterleavedRows::at the byte
    // `at` of i3's row), i3 pixel 14 - shift / 3 of the 16. The walk moves
    // the shift along while i3 stays among those pixels, shifts a row in
    // when it moves up or down, and spreads the rows anew only when it
    // leaves them.
    const uchar* at;
    uint64_t rows;
    int shift;
    auto reload = [&] {
      const int64_t x = static_cast<int64_t>(static_cast<uint32_t>(xy)) - 1;
      at = bits.data + static_cast<int64_t>(xy >> 32) * rowBytes + (x >> 3);
      shift = 3 * (13 - static_cast<int>(x & 7));
      rows = InterleavedRows::at(at, rowBytes);
    };
    reload();
    for (;;) {
      // Counterclockwise search around i3, from the direction after the one
      // the walk came from. That neighbour (where the walk came from, or i1)
      // is ink, so the search ends within one turn.
      const WalkStep& step = kWalk.step[row + InterleavedRows::window(rows, shift)];
      const unsigned code = step.code;
      row = step.next;
      shift += step.shift;
      dir = static_cast<int>(code & kStepDirection);
      st.walkLabelAt(l3, bitOf(), (code & kStepRight) != 0, nbd);
      // The point is written in any case and kept where the direction
      // changes.
      *out = point(xy);
      out = reinterpret_cast<cv::Point*>(reinterpret_cast<char*>(out) + (kEveryPixel ? kStepTurn : code & kStepTurn));
      if (out == end) {
        out = growPoints(buffer, out);
        end = buffer.data() + buffer.size();
      }
      const Place l4 = l3 + dl[code];
      if (farRows && kCodeDy[dir]) st.prefetchRows(PixelPos{0, l4 - p0 + i0l}, 4 * kCodeDy[dir]);  // moving up or down
      xy += kWalk.packed[code];
      if (l3 == p1 && l4 == p0) break;
      l3 = l4;
      if (static_cast<unsigned>(shift) > InterleavedRows::kLastShift) {
        reload();
      } else if (dir & 3) {  // up (1 to 3) or down (5 to 7)
        if (dir < 4) {
          at -= rowBytes;
          rows = InterleavedRows::movedUp(rows, InterleavedRows::spreadRow(at - rowBytes));
        } else {
          at += rowBytes;
          rows = InterleavedRows::movedDown(rows, InterleavedRows::spreadRow(at + rowBytes));
        }
      }
    }
  }
  const size_t n = static_cast<size_t>(out - buffer.data());
  s->pointCount = n;
  return PointRange{static_cast<int>(first), static_cast<int>(n - first)};
}

// Each store, with every point or the turns only, with near or far label rows.
using FastWalk = BorderWalkState<FastLabelStore>;
using SmallWalk = BorderWalkState<SmallLabelStore>;
template PointRange fetchContour<FastLabelStore, false, false>(FastWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<FastLabelStore, false, true>(FastWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<FastLabelStore, true, false>(FastWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<FastLabelStore, true, true>(FastWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<SmallLabelStore, false, false>(SmallWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<SmallLabelStore, false, true>(SmallWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<SmallLabelStore, true, false>(SmallWalk*, PixelPos, CvPoint, bool, int);
template PointRange fetchContour<SmallLabelStore, true, true>(SmallWalk*, PixelPos, CvPoint, bool, int);

}  // namespace bitcontours
}  // namespace cv
