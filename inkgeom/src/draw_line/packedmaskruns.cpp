// The runs of a packed mask and the cover test (draw_line/packedmaskruns.h).
#include "draw_line/packedmaskruns.h"

#include <algorithm>
#include <climits>

#include "packedrunwriter.h"

namespace {

// rowByte, rowWord and rowReach of the runs at every bit phase.
void layOutRowWords(PackedMaskRuns& r) {
  const int n = static_cast<int>(r.begin.size());
  r.rowByte.assign(8 * static_cast<size_t>(n), 0);
  r.rowWord.assign(8 * static_cast<size_t>(n), 0);
  for (int ph = 0; ph < 8; ++ph) {
    int16_t* bytes = r.rowByte.data() + ph * n;
    uint64_t* words = r.rowWord.data() + ph * n;
    int reach = 0, some = 0;
    for (int i = 0; i < n; ++i) {
      if (r.begin[i] == r.end[i]) continue;
      const int b = r.begin[i] + ph, length = r.end[i] - r.begin[i];
      if ((b & 7) + length > 64) {
        reach = -1;
        break;
      }
      bytes[i] = static_cast<int16_t>(b >> 3);
      words[i] = runWord(b & 7, length);
      reach = std::max(reach, (b >> 3) + 8);
      some = bytes[i];
    }
    if (reach < 0) continue;
    for (int i = 0; i < n; ++i)
      if (r.begin[i] == r.end[i]) bytes[i] = static_cast<int16_t>(some);
    r.rowReach[ph] = reach;
  }
}

}  // namespace

PackedMaskRuns packedMaskRuns(const cv::Mat& mask, int bytes) {
  PackedMaskRuns r;
  r.source = mask.data;
  r.maskRows = mask.rows;
  r.maskCols = mask.cols;
  r.single = mask.type() == CV_8UC1 && bytes >= 0 && bytes <= mask.cols && 8 * bytes <= INT16_MAX;
  if (!r.single) return r;
  int first = -1, last = -1;
  std::vector<int16_t> begin(mask.rows, 0), end(mask.rows, 0);
  for (int y = 0; y < mask.rows && r.single; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(y);
    // The row's first and last byte with a set bit; its bits between its
    // first and last set bit must all be set.
    int b0 = 0, b1 = bytes - 1;
    while (b0 < bytes && row[b0] == 0) ++b0;
    if (b0 == bytes) continue;
    while (row[b1] == 0) --b1;
    const int b = 8 * b0 + __builtin_clz(static_cast<unsigned>(row[b0])) - 24;
    const int e = 8 * b1 + 8 - __builtin_ctz(static_cast<unsigned>(row[b1]));
    const uint8_t head = static_cast<uint8_t>(0xFF >> (b & 7)), tail = static_cast<uint8_t>(0xFF << ((8 - (e & 7)) & 7));
    bool full = b0 == b1 ? row[b0] == (head & tail) : row[b0] == head && row[b1] == tail;
    for (int x = b0 + 1; x < b1 && full; ++x) full = row[x] == 0xFF;
    if (!full) {
      r.single = false;  // a second run in the row
      break;
    }
    begin[y] = static_cast<int16_t>(b);
    end[y] = static_cast<int16_t>(e);
    if (first < 0) first = y;
    last = y;
  }
  if (!r.single || first < 0) return r;
  r.first = first;
  r.begin.assign(begin.begin() + first, begin.begin() + last + 1);
  r.end.assign(end.begin() + first, end.begin() + last + 1);
  r.gapless = true;
  for (size_t i = 0; i < r.begin.size(); ++i) r.gapless = r.gapless && r.begin[i] != r.end[i];
  r.linked = r.gapless;
  for (size_t i = 0; i + 1 < r.begin.size() && r.linked; ++i)
    r.linked = r.begin[i + 1] + 1 <= r.end[i] && r.begin[i] + 1 <= r.end[i + 1];
  const size_t padded = (r.begin.size() + 7) / 8 * 8;
  r.paddedBegin = r.begin;
  r.paddedEnd = r.end;
  r.paddedBegin.resize(padded, INT16_MAX);
  r.paddedEnd.resize(padded, INT16_MIN);
  // Groups of eight rows that hold the mask's rows and the three more rows a
  // path's four places spread them over.
  r.quadGroups = static_cast<int>((r.begin.size() + 3 + 7) / 8);
  layOutRowWords(r);
  return r;
}

bool maskRunsCovered(const PackedMaskRuns& inner, int x, int y, const PackedMaskRuns& a, int ax, int ay,
                     const PackedMaskRuns& b, int bx, int by) {
  if (!inner.single || !a.single || !b.single) return false;
  // The run of `r` in image row `row`, as [begin, end); empty outside its rows.
  auto runAt = [](const PackedMaskRuns& r, int rx, int ry, int row, int& begin, int& end) {
    const int i = row - ry - r.first;
    begin = end = 0;
    if (i < 0 || i >= static_cast<int>(r.begin.size()) || r.begin[i] == r.end[i]) return false;
    begin = rx + r.begin[i];
    end = rx + r.end[i];
    return true;
  };
  for (size_t i = 0; i < inner.begin.size(); ++i) {
    if (inner.begin[i] == inner.end[i]) continue;
    const int row = y + inner.first + static_cast<int>(i);
    int from = x + inner.begin[i];
    const int to = x + inner.end[i];
    int b0, e0, b1, e1;
    const bool hasA = runAt(a, ax, ay, row, b0, e0), hasB = runAt(b, bx, by, row, b1, e1);
    if (hasB && (!hasA || b1 < b0)) {
      std::swap(b0, b1);
      std::swap(e0, e1);
    }
    // The runs in order of their starts cover [from, to) from its left end.
    if (hasA || hasB) {
      if (b0 <= from) from = std::max(from, e0);
      if (hasA && hasB && b1 <= from) from = std::max(from, e1);
    }
    if (from < to) return false;
  }
  return true;
}
