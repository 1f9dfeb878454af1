// The run union (draw_line/packedrununion.h): single masks joined to the open
// run of each row, paths gathered a piece at a time (packedpathgather.h),
// runs written by the run writer (packedrunwriter.h).
#include "draw_line/packedrununion.h"

#include <algorithm>
#include <climits>

#include "packedpathgather.h"
#include "packedrunwriter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline void PackedRunUnion::write(int row, int begin, int end) {
  orRun(data_ + static_cast<size_t>(row) * step_, cols_, begin, end);
}

bool PackedRunUnion::begin(cv::Mat& target) {
  if (target.type() != CV_8UC1 || 8LL * target.cols > INT16_MAX || target.rows < 1) return false;
  // Rows a batch that never ended left open are emptied.
  for (int y = top_; y < bottom_; ++y) {
    openBegin_[y] = INT16_MAX;
    openEnd_[y] = INT16_MIN;
  }
  target_ = target;
  data_ = target.data;
  step_ = target.step[0];
  cols_ = target.cols;
  if (openBegin_.size() < static_cast<size_t>(target.rows)) {
    openBegin_.assign(target.rows, INT16_MAX);
    openEnd_.assign(target.rows, INT16_MIN);
  }
  top_ = target.rows;
  bottom_ = 0;
  return true;
}

void PackedRunUnion::add(const PackedMaskRuns& runs, int bitX, int row) {
  const RunPlace place{bitX, row};
  add(runs, &place, 1);
}

void PackedRunUnion::add(const PackedMaskRuns& runs, const RunPlace* places, int count) {
  const int n = static_cast<int>(runs.begin.size());
  for (int k = 0; k < count; ++k) addRows(runs.begin.data(), runs.end.data(), n, runs.gapless, places[k].bitX,
                                          places[k].row + runs.first);
}

void PackedRunUnion::addPath(const PackedMaskRuns& runs, const RunPlace* places, int count) {
  addPathOf(runs, PlaceList{places}, count);
}

void PackedRunUnion::addPath(const PackedMaskRuns& runs, const kelvoPoint* dots, int count, int shift, int offsetY) {
  addPathOf(runs, DotList{dots, shift, offsetY}, count);
}

template <typename View>
void PackedRunUnion::addPathOf(const PackedMaskRuns& runs, const View& view, int count) {
  const int n = static_cast<int>(runs.begin.size());
  if (n == 0 || count <= 0) return;
  // The steps into the places, as the pieces are found: the shapes of their fours.
  if (pathCodes_.size() < static_cast<size_t>(count)) pathCodes_.resize(static_cast<size_t>(count));
  int32_t* __restrict const stepCodes = pathCodes_.data();
  // A copy held in registers: the codes' stores would make the compiler read
  // a reference's fields again.
  const View places = view;
  for (int k = 0; k < count;) {
    const int e = pathPieceEnd(runs, places, k, count, stepCodes);
    const RunPlace start = places.at(k);
    if (e - k == 1) {
      // A place alone: its runs written as they are.
      writeMaskRuns(data_, step_, cols_, runs, start.bitX, start.row);
      k = e;
      continue;
    }
    // A row is covered by the places of one stretch of the piece, in order
    // (their rows do not turn back), and the runs of consecutive places in
    // a row touch (a linked mask moved by at most a bit and a row), so the
    // runs a row join into one: from the leftmost start to the rightmost end.
    // The rows never turn back: the first and the last place hold the extremes.
    const int minRow = std::min(start.row, places.at(e - 1).row);
    const int maxRow = std::max(start.row, places.at(e - 1).row);
    const int rows = maxRow - minRow + n;
    // Room for whole groups of eight rows from every place and every four.
    const size_t room = static_cast<size_t>(rows) + 16;
    if (pathBegin_.size() < room) {
      pathBegin_.resize(room);
      pathEnd_.resize(room);
    }
    int16_t* __restrict pieceBegin = pathBegin_.data();
    int16_t* __restrict pieceEnd = pathEnd_.data();
    gatherPiece(runs, places.from(k), stepCodes + k, e - k, minRow, rows, pieceBegin, pieceEnd);
    // The piece's rows are whole: written as they are, not joined to other
    // runs (OR-ing a run twice sets nothing more).
    writeRuns(data_, step_, cols_, pieceBegin, pieceEnd, rows, minRow + runs.first);
    k = e;
  }
}

void PackedRunUnion::addRows(const int16_t* runBegin, const int16_t* runEnd, int n, bool gapless, int bitX, int y0) {
  if (n <= 0) return;
  top_ = std::min(top_, y0);
  bottom_ = std::max(bottom_, y0 + n);
  int16_t* __restrict openBegin = openBegin_.data() + y0;
  int16_t* __restrict openEnd = openEnd_.data() + y0;
  // One row: joined to the open run when they touch, else the open run is
  // written and the new one opens. Empty mask rows add nothing.
  auto one = [&](int i) {
    if (runBegin[i] == runEnd[i]) return;
    const int a = bitX + runBegin[i], b = bitX + runEnd[i];
    if (a <= openEnd[i] && b >= openBegin[i]) {
      openBegin[i] = static_cast<int16_t>(std::min<int>(openBegin[i], a));
      openEnd[i] = static_cast<int16_t>(std::max<int>(openEnd[i], b));
    } else {
      if (openBegin[i] < openEnd[i]) write(y0 + i, openBegin[i], openEnd[i]);
      openBegin[i] = static_cast<int16_t>(a);
      openEnd[i] = static_cast<int16_t>(b);
    }
  };
  int i = 0;
#if defined(__SSE2__)
  // Eight rows at a time. A row whose run touches its open run widens it; a
  // row whose run does not writes the open run and opens its own; an empty
  // mask row keeps the open run. A row taken twice is unchanged the second
  // time, so the last eight rows are taken as one group, overlapping the one
  // before. Without empty mask rows (most discs) every row apart opens.
  // a, b: the runs added; l, h: the open runs.
  const __m128i x = _mm_set1_epi16(static_cast<int16_t>(bitX));
  for (; i < n && n >= 8; i += 8) {
    if (i + 8 > n) i = n - 8;
    const __m128i a = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(runBegin + i)), x);
    const __m128i b = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(runEnd + i)), x);
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(openBegin + i));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(openEnd + i));
    const __m128i apart = _mm_or_si128(_mm_cmpgt_epi16(a, h), _mm_cmpgt_epi16(l, b));
    __m128i newLo = _mm_min_epi16(l, a), newHi = _mm_max_epi16(h, b);
    if (_mm_movemask_epi8(apart) != 0) {
      auto select = [](__m128i m, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
      };
      __m128i opens = apart;  // rows whose own run opens
      if (gapless) {
        newLo = select(opens, a, newLo);
        newHi = select(opens, b, newHi);
      } else {
        const __m128i empty = _mm_cmpeq_epi16(a, b);
        opens = _mm_andnot_si128(empty, apart);
        const __m128i keeps = _mm_and_si128(empty, apart);  // empty rows apart: unchanged
        newLo = select(opens, a, select(keeps, l, newLo));
        newHi = select(opens, b, select(keeps, h, newHi));
      }
      // The open runs that close: set (l < h) in a row that opens its own.
      const int closing = _mm_movemask_epi8(_mm_and_si128(opens, _mm_cmplt_epi16(l, h))) & kOneBitPerLane;
      writeLanes(data_, step_, cols_, y0 + i, l, h, closing);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(openBegin + i), newLo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(openEnd + i), newHi);
  }
#endif
  for (; i < n; ++i) one(i);
}

void PackedRunUnion::end() {
  int y = top_;
#if defined(__SSE2__)
  // Eight rows at a time: the open runs written, the rows emptied.
  const __m128i none = _mm_set1_epi16(INT16_MAX), noEnd = _mm_set1_epi16(INT16_MIN);
  for (; y + 8 <= bottom_; y += 8) {
    __m128i* pl = reinterpret_cast<__m128i*>(openBegin_.data() + y);
    __m128i* ph = reinterpret_cast<__m128i*>(openEnd_.data() + y);
    const __m128i l = _mm_loadu_si128(pl), h = _mm_loadu_si128(ph);
    const int open = _mm_movemask_epi8(_mm_cmplt_epi16(l, h)) & kOneBitPerLane;
    writeLanes(data_, step_, cols_, y, l, h, open);
    _mm_storeu_si128(pl, none);
    _mm_storeu_si128(ph, noEnd);
  }
#endif
  for (; y < bottom_; ++y) {
    if (openBegin_[y] < openEnd_[y]) write(y, openBegin_[y], openEnd_[y]);
    openBegin_[y] = INT16_MAX;
    openEnd_[y] = INT16_MIN;
  }
  top_ = bottom_ = 0;
  target_ = cv::Mat();
}
