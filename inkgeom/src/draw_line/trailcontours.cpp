#include "draw_line/trailcontours.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/findContoursByBit_smallMem.h"
#include "draw_line/renderimage.h"
#include "packedoutlinefill.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

namespace {

// White between uses; the size of the last destination.
cv::Mat g_markerScratch;

std::string sizeText(const cv::Mat& m) { return "[" + std::to_string(m.cols) + " x " + std::to_string(m.rows) + "]"; }

// Contour indexes of the tree walk: -1 or a contour.
bool linkInRange(int v, int n) { return v >= -1 && v < n; }

// The contour that the first child or the next sibling of contour i (links
// in range) should name as its parent and does not, else -1: a child list's
// members name its owner, siblings one parent. The fill follows parent links
// back up the tree, so one that disagrees would lead it out of the outline.
int strayChild(const std::vector<cv::Vec4i>& h, int i) {
  const cv::Vec4i& e = h[i];
  if (e[2] >= 0 && h[e[2]][3] != i) return e[2];
  if (e[0] >= 0 && h[e[0]][3] != e[3]) return e[0];
  return -1;
}

// v <- 255 - v over an 8-bit view, what subtracting it from 255 gives: for
// a byte that is its complement, taken 16 bytes at a time (8 without SSE2).
#if defined(__SSE2__)
// 16 bytes 0, then 16 bytes 0xFF: from its byte 16 - k on, a mask that
// leaves the first k bytes of a word as they are and flips the others.
alignas(16) const uchar kFlipFrom[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

void invertBytes(cv::Mat& view) {
  const size_t n = view.elemSize() * static_cast<size_t>(view.cols);
  auto flip = [](uchar* at, auto word) {
    std::memcpy(&word, at, sizeof word);
    word = static_cast<decltype(word)>(~word);
    std::memcpy(at, &word, sizeof word);
  };
  for (int y = 0; y < view.rows; ++y) {
    uchar* row = view.ptr(y);
    size_t x = 0;
#if defined(__SSE2__)
    if (n >= 16) {
      const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
      auto flip16 = [](uchar* at, __m128i mask) {
        __m128i* p = reinterpret_cast<__m128i*>(at);
        _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), mask));
      };
      for (; x + 32 <= n; x += 32) {
        flip16(row + x, ones);
        flip16(row + x + 16, ones);
      }
      if (x + 16 <= n) {
        flip16(row + x, ones);
        x += 16;
      }
      // The last bytes as the end of the word that ends at the row's end,
      // its bytes before x (flipped already) masked out.
      if (x < n) {
        const size_t kept = x - (n - 16);
        flip16(row + n - 16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFlipFrom + 16 - kept)));
      }
      continue;
    }
#endif
    for (; x + 32 <= n; x += 32) {
      flip(row + x, uint64_t{});
      flip(row + x + 8, uint64_t{});
      flip(row + x + 16, uint64_t{});
      flip(row + x + 24, uint64_t{});
    }
    for (; x + 8 <= n; x += 8) flip(row + x, uint64_t{});
    // The last bytes in at most three steps.
    if (x + 4 <= n) {
      flip(row + x, uint32_t{});
      x += 4;
    }
    if (x + 2 <= n) {
      flip(row + x, uint16_t{});
      x += 2;
    }
    if (x < n) row[x] = static_cast<uchar>(~row[x]);
  }
}

// Of a word read from memory, xored with paper (not 0): how many bytes
// before the first that differs, and after the last (0 to 7). Without a
// little-endian word 0, and a byte search finds the rest.
int firstOtherByte(uint64_t differs) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(differs) / 8;
#else
  (void)differs;
  return 0;
#endif
}

int lastOtherByte(uint64_t differs) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_clzll(differs) / 8;
#else
  (void)differs;
  return 0;
#endif
}

// Whether a row of n >= 8 bytes is paper throughout: one pass of whole
// words (the last one ending at the row's end), four at a time for paper
// 255 (kept by AND) and 0 (by OR).
[[gnu::always_inline]] inline bool paperRow(const uchar* row, int n, uchar paper) {
  const uint64_t paperWord = 0x0101010101010101ull * paper;
  uint64_t a = paperWord, b = paperWord, c = paperWord, d = paperWord;
  int x = 0;
  auto word = [row](int at) {
    uint64_t w;
    std::memcpy(&w, row + at, 8);
    return w;
  };
  if (paper == 255) {
    for (; x + 32 <= n; x += 32) {
      a &= word(x);
      b &= word(x + 8);
      c &= word(x + 16);
      d &= word(x + 24);
    }
    for (; x + 8 <= n; x += 8) a &= word(x);
    a &= word(n - 8);
    return (a & b & c & d) == paperWord;
  }
  if (paper == 0) {
    for (; x + 32 <= n; x += 32) {
      a |= word(x);
      b |= word(x + 8);
      c |= word(x + 16);
      d |= word(x + 24);
    }
    for (; x + 8 <= n; x += 8) a |= word(x);
    a |= word(n - 8);
    return (a | b | c | d) == 0;
  }
  uint64_t differs = 0;
  for (; x + 8 <= n; x += 8) differs |= word(x) ^ paperWord;
  differs |= word(n - 8) ^ paperWord;
  return differs == 0;
}

// The first byte other than paper in row[from, to), or to; the last in
// row[from, to), or from - 1. Read a word at a time.
[[gnu::always_inline]] inline int firstInk(const uchar* row, int from, int to, uchar paper) {
  const uint64_t paperWord = 0x0101010101010101ull * paper;
  int x = from;
  for (; x + 8 <= to; x += 8) {
    uint64_t w;
    std::memcpy(&w, row + x, 8);
    if (w != paperWord) {
      x += firstOtherByte(w ^ paperWord);
      while (row[x] == paper) ++x;
      return x;
    }
  }
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The last bytes as the end of a word that lies within the row: those
  // before x shifted out.
  if (x < to && to - from >= 8) {
    uint64_t w;
    std::memcpy(&w, row + to - 8, 8);
    const uint64_t differs = (w ^ paperWord) >> (8 * (8 - (to - x)));
    return differs != 0 ? x + __builtin_ctzll(differs) / 8 : to;
  }
#endif
  while (x < to && row[x] == paper) ++x;
  return x;
}

[[gnu::always_inline]] inline int lastInk(const uchar* row, int from, int to, uchar paper) {
  const uint64_t paperWord = 0x0101010101010101ull * paper;
  int x = to - 1;
  for (; x - 7 >= from; x -= 8) {
    uint64_t w;
    std::memcpy(&w, row + x - 7, 8);
    if (w != paperWord) {
      x -= lastOtherByte(w ^ paperWord);
      while (row[x] == paper) --x;
      return x;
    }
  }
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The first bytes as the start of a word that lies within the row: those
  // after x shifted out.
  if (x >= from && to - from >= 8) {
    uint64_t w;
    std::memcpy(&w, row + from, 8);
    const uint64_t differs = (w ^ paperWord) << (8 * (7 - (x - from)));
    return differs != 0 ? x - __builtin_clzll(differs) / 8 : from - 1;
  }
#endif
  while (x >= from && row[x] == paper) --x;
  return x;
}

// Of the columns [x, x + 32) of rows top..bottom (n >= 8 bytes a row, the
// words clipped to end at the row's end), the first and last byte other
// than paper; false when there is none. The rows are read in four words,
// folded into one word a place: the ink of every row at once.
[[gnu::always_inline]] inline bool inkColumns(const cv::Mat& view, int top, int bottom, int x, uchar paper,
                                              int& first, int& last) {
  const int n = view.cols;
  const uint64_t paperWord = 0x0101010101010101ull * paper;
  int at[4];
  for (int k = 0; k < 4; ++k) at[k] = std::min(x + 8 * k, n - 8);
  uint64_t d[4] = {0, 0, 0, 0};
  const uchar* row = view.ptr(top);
  const size_t step = view.step[0];
  for (int y = top; y <= bottom; ++y, row += step) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, row + at[k], 8);
      d[k] |= w ^ paperWord;
    }
  }
  first = INT_MAX;
  last = -1;
  for (int k = 0; k < 4; ++k) {
    if (d[k] == 0) continue;
    uchar b[8];
    std::memcpy(b, &d[k], 8);
    int i = firstOtherByte(d[k]);
    while (b[i] == 0) ++i;
    int j = 7 - lastOtherByte(d[k]);
    while (b[j] == 0) --j;
    first = std::min(first, at[k] + i);
    last = std::max(last, at[k] + j);
  }
  return last >= 0;
}

#if defined(__SSE2__) && defined(__GNUC__)
// The same over the columns [x, x + 64) of rows of n >= 16 bytes, in four
// 16-byte loads a row: folded by AND for paper 255, else by OR of the bytes
// xored with paper.
[[gnu::always_inline]] inline bool inkColumns64(const cv::Mat& view, int top, int bottom, int x, uchar paper,
                                                int& first, int& last) {
  const int n = view.cols;
  const bool white = paper == 255;
  const __m128i paperBytes = _mm_set1_epi8(static_cast<char>(paper));
  const __m128i none = white ? _mm_set1_epi8(static_cast<char>(0xFF)) : _mm_setzero_si128();
  const int at[4] = {std::min(x, n - 16), std::min(x + 16, n - 16), std::min(x + 32, n - 16),
                     std::min(x + 48, n - 16)};
  __m128i d0 = none, d1 = none, d2 = none, d3 = none;
  auto fold = [&](__m128i& acc, const uchar* at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    acc = white ? _mm_and_si128(acc, w) : _mm_or_si128(acc, _mm_xor_si128(w, paperBytes));
  };
  const uchar* row = view.ptr(top);
  const size_t step = view.step[0];
  for (int y = top; y <= bottom; ++y, row += step) {
    fold(d0, row + at[0]);
    fold(d1, row + at[1]);
    fold(d2, row + at[2]);
    fold(d3, row + at[3]);
  }
  const __m128i d[4] = {d0, d1, d2, d3};
  first = INT_MAX;
  last = -1;
  for (int k = 0; k < 4; ++k) {
    const unsigned ink = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(d[k], none))) & 0xFFFFu;
    if (ink == 0) continue;
    first = std::min(first, at[k] + __builtin_ctz(ink));
    last = std::max(last, at[k] + 31 - __builtin_clz(ink));
  }
  return last >= 0;
}
#endif

// The first and last ink columns of rows top..bottom, which hold ink: bands
// of kBand columns from the left until one holds ink, then from the right
// down to that band.
template <int kBand>
[[gnu::always_inline]] inline void byBands(const cv::Mat& view, int top, int bottom, uchar paper, int& left,
                                           int& right) {
  auto columns = [&](int x, int& first, int& last) __attribute__((always_inline)) {
#if defined(__SSE2__) && defined(__GNUC__)
    if (kBand == 64) return inkColumns64(view, top, bottom, x, paper, first, last);
#endif
    return inkColumns(view, top, bottom, x, paper, first, last);
  };
  int x = 0, first = 0, last = 0;
  while (!columns(x, first, last)) x += kBand;
  left = first;
  right = last;
  for (int r = (view.cols - 1) / kBand * kBand; r > x; r -= kBand) {
    if (columns(r, first, last)) {
      right = last;
      break;
    }
  }
}

// The first and last rows of the view that hold a byte other than paper;
// false when there is none.
[[gnu::always_inline]] inline bool inkRowsOf(const cv::Mat& view, uchar paper, int& top, int& bottom) {
  auto paperOnly = [&](int y) {
    const uchar* row = view.ptr(y);
    return view.cols >= 8 ? paperRow(row, view.cols, paper) : firstInk(row, 0, view.cols, paper) == view.cols;
  };
  top = 0;
  bottom = view.rows - 1;
  while (top <= bottom && paperOnly(top)) ++top;
  if (top > bottom) return false;
  while (paperOnly(bottom)) --bottom;
  return true;
}

// The smallest box of whole bytes and rows of the view that holds every
// byte other than paper; empty when there is none. The rows of paper above
// and below the ink are passed in whole-row sweeps; the columns between are
// taken a band at a time over all the rows, from the left until a band
// holds ink and from the right likewise, so the bands between are not read.
[[gnu::always_inline]] inline cv::Rect inkBoxOf(const cv::Mat& view, uchar paper) {
  int top = 0, bottom = 0;
  if (!inkRowsOf(view, paper, top, bottom)) return cv::Rect();
  int left = view.cols, right = -1;
  if (view.cols < 8) {
    for (int y = top; y <= bottom; ++y) {
      const uchar* row = view.ptr(y);
      left = firstInk(row, 0, left, paper);
      right = std::max(right, lastInk(row, std::max(right + 1, 0), view.cols, paper));
    }
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
  }
  // A row between top and bottom holds ink, so some band does.
#if defined(__SSE2__) && defined(__GNUC__)
  if (view.cols >= 16) {
    byBands<64>(view, top, bottom, paper, left, right);
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
  }
#endif
  byBands<32>(view, top, bottom, paper, left, right);
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

// The two papers of the callers each with the row tests made for it.
cv::Rect inkBox(const cv::Mat& view, uchar paper = 0) {
  if (paper == 255) return inkBoxOf(view, 255);
  if (paper == 0) return inkBoxOf(view, 0);
  return inkBoxOf(view, paper);
}

// The rows of the view from the first to the last that holds ink (paper 0),
// all its columns; empty when there is none.
cv::Rect inkRows(const cv::Mat& view) {
  int top = 0, bottom = 0;
  return inkRowsOf(view, 0, top, bottom) ? cv::Rect(0, top, view.cols, bottom - top + 1) : cv::Rect();
}

// True when following next and child links from any contour can come back to
// it.
bool hasLinkCycle(const std::vector<cv::Vec4i>& h) {
  const int n = static_cast<int>(h.size());
  std::vector<uint8_t> state(n, 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::pair<int, int>> stack;
  for (int s = 0; s < n; ++s) {
    if (state[s] != 0) continue;
    stack.emplace_back(s, 0);
    state[s] = 1;
    while (!stack.empty()) {
      auto& top = stack.back();
      const int i = top.first;
      if (top.second < 2) {
        const int next = top.second == 0 ? h[i][0] : h[i][2];
        ++top.second;
        if (next < 0) continue;
        if (state[next] == 1) return true;
        if (state[next] == 0) {
          state[next] = 1;
          stack.emplace_back(next, 0);
        }
      } else {
        state[i] = 2;
        stack.pop_back();
      }
    }
  }
  return false;
}

}  // namespace

namespace {

// OpenCV reports bad geometry by throwing; nothing leaves this library that
// way.
template <typename F>
void guarded(const char* name, F&& body) {
  try {
    body();
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "zx: " << name << " " << e.what();
  } catch (const std::exception& e) {
    LOG(ERROR) << "zx: " << name << " " << e.what();
  }
}

}  // namespace

void getTrailContours(cv::Mat& image, const cv::Rect& rect, TrailContainer& trail, bool invert) {
  guarded("getTrailContours", [&] {
    const cv::Rect r = rect & cv::Rect(0, 0, image.cols, image.rows);
    if (r.area() <= 0 || image.type() != CV_8UC1) {
      LOG_FIRST_N(ERROR, 1) << rectLogText(rect) << " " << rectLogText(cv::Rect(0, 0, image.cols, image.rows));
      return;
    }
    cv::Mat region = image(r);
    if (invert) invertBytes(region);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(region, contours, trail.m_hierarchy, cv::RETR_TREE, MY_CHOOSE_MODEL);
    for (const auto& c : contours) {
      std::vector<cv::Point2f> f;
      f.reserve(c.size());
      for (const cv::Point& p : c) f.emplace_back(static_cast<float>(p.x + rect.x), static_cast<float>(p.y + rect.y));
      trail.m_contoursSrc.push_back(std::move(f));
    }
  });
}

namespace {

// The int point of a traced point: a sum of two int-valued floats is an int
// value, which int32Round keeps (within int32).
int tracedCoordinate(float v) {
  return v >= 2147483648.0f ? INT_MAX : (v < -2147483648.0f ? INT_MIN : static_cast<int>(v));
}

// Every point moved by (dx, dy), two at a time; the sums stay inside int.
void movePointsInPlace(std::vector<cv::Point>& points, int dx, int dy) {
  static_assert(sizeof(cv::Point) == 2 * sizeof(int), "a point is its two ints");
  int* v = reinterpret_cast<int*>(points.data());
  const size_t n = 2 * points.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i d = _mm_set_epi32(dy, dx, dy, dx);
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(v + i);
    _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), d));
  }
#endif
  for (; i < n; i += 2) {
    v[i] += dx;
    v[i + 1] += dy;
  }
}

}  // namespace

void traceInkAndClear(cv::Mat& image, const cv::Rect& rect, TrailContainer& trail, cv::Point move,
                      std::vector<std::vector<cv::Point>>& traced, const cv::Rect* inkWithin) {
  const cv::Rect r = rect & cv::Rect(0, 0, image.cols, image.rows);
  if (r.area() <= 0 || image.type() != CV_8UC1) {
    traced.clear();
    LOG_FIRST_N(ERROR, 1) << rectLogText(rect) << " " << rectLogText(cv::Rect(0, 0, image.cols, image.rows));
    if (r.area() > 0) image(r).setTo(255);
    return;
  }
  // Around the ink the inverted region is 0, as the finder's own frame is:
  // the borders, their order and hierarchy are those of the whole region.
  // Without ink one byte stands for the empty region. Outside inkWithin
  // the region is paper: the box found within it is the region's.
  // A box that narrows the region (a stroke's stamps reached only there) is
  // traced as it is: it holds the ink with paper around, as the ink box does,
  // and is seldom much larger. Else the ink box is searched for.
  const cv::Rect searched = inkWithin != nullptr ? r & *inkWithin : r;
  const bool narrowed = searched.area() > 0 && searched != r;
  cv::Rect ink = narrowed ? cv::Rect(cv::Point(0, 0), searched.size())
                          : (searched.area() > 0 ? inkBox(image(searched), 255) : cv::Rect());
  if (ink.area() <= 0) {
    ink = cv::Rect(0, 0, 1, 1);
  } else {
    ink += searched.tl() - r.tl();
  }
  cv::Mat region = image(r)(ink);
  invertBytes(region);
  // The finder writes into traced itself, sized to what it finds: the
  // vectors of a caller that keeps traced from stroke to stroke are reused.
  bool done = false;
  guarded("getTrailContours", [&] {
    cv::findContours(region, traced, trail.m_hierarchy, cv::RETR_TREE, MY_CHOOSE_MODEL);
    // Points as getTrailContours and the caller's move give them, in float.
    const int ox = ink.x + rect.x, oy = ink.y + rect.y;
    const float mx = static_cast<float>(move.x), my = static_cast<float>(move.y);
    // Where every sum stays below 2^24 the floats are exact: the points are
    // the int sums.
    constexpr int64_t exactLimit = int64_t{1} << 24;
    const bool exact = std::abs(int64_t{ox}) + region.cols + std::abs(int64_t{move.x}) < exactLimit &&
                       std::abs(int64_t{oy}) + region.rows + std::abs(int64_t{move.y}) < exactLimit;
    const int sx = exact ? ox + move.x : 0, sy = exact ? oy + move.y : 0;
    trail.m_contoursSrc.reserve(trail.m_contoursSrc.size() + traced.size());
    for (std::vector<cv::Point>& c : traced) {
      if (exact) {
        movePointsInPlace(c, sx, sy);
        // Made from the int points, each converted as it is copied: the
        // vector is not filled with zeros first.
        trail.m_contoursSrc.emplace_back(c.begin(), c.end());
        continue;
      }
      std::vector<cv::Point2f> f(c.size());
      cv::Point2f* q = f.data();
      for (cv::Point& p : c) {
        *q = cv::Point2f(static_cast<float>(p.x + ox) + mx, static_cast<float>(p.y + oy) + my);
        p = cv::Point(tracedCoordinate(q->x), tracedCoordinate(q->y));
        ++q;
      }
      trail.m_contoursSrc.push_back(std::move(f));
    }
    done = true;
  });
  if (!done) traced.clear();
  for (int y = 0; y < region.rows; ++y) std::memset(region.ptr(y), 255, region.cols);
}

void getTrailContoursByBit(cv::Mat& bitImage, cv::FIND_C_COMMEN_PARA& para, const cv::Rect& rect, TrailContainer& trail,
                           bool invert, cv::Point offset, bool fullMemory, const cv::Rect* inkWithin) {
  guarded("getTrailContoursByBit", [&] {
    const clock_t start = clock();
    const cv::Rect r = rect & cv::Rect(0, 0, bitImage.cols, bitImage.rows);
    if (invert && r.area() > 0) {
      cv::Mat region = bitImage(r);
      cv::subtract(cv::Scalar(255), region, region);
    }
    if (r.area() <= 0 || bitImage.empty() || bitImage.type() != CV_8UC1) {
      LOG_FIRST_N(ERROR, 1) << sizeText(bitImage) << "--" << rectLogText(rect);
      return;
    }
    cv::Mat region = bitImage(r);
    // The finder scans only the bytes and rows that hold ink: around them the
    // region is paper, as the finder's own frame is, so the borders, their
    // order and hierarchy come out as for the whole region.
    // Only the part of the region where ink may lie is searched (an inverted
    // region may hold ink anywhere). The fast finder leaves out the columns
    // of paper itself, found as it copies the image, so only the rows are cut
    // for it.
    cv::Rect searched(0, 0, region.cols, region.rows);
    if (inkWithin != nullptr && !invert) searched &= *inkWithin - r.tl();
    cv::Rect ink;
    if (region.type() == CV_8UC1 && searched.area() > 0)
      ink = fullMemory ? inkRows(region(searched)) : inkBox(region(searched));
    ink += searched.tl();
    if (ink.area() <= 0) {
      LOG_FIRST_N(ERROR, 1) << "empty image, return";
      return;
    }
    const cv::Mat inked = region(ink);
    // The finder hands out points moved by the region's place, then by
    // offset, in quarter pixels.
    const cv::Point shift(8 * (r.x + ink.x) + offset.x, r.y + ink.y + offset.y);
    const size_t before = trail.m_contoursSrc.size();
    if (fullMemory) {
      cv::findContoursByBitScaled(inked, para, trail.m_contoursSrc, trail.m_hierarchy, cv::RETR_TREE, MY_CHOOSE_MODEL,
                                  shift, 4.0f);
    } else {
      cv::findContoursByBit_samllMemScaled(inked, para, trail.m_contoursSrc, trail.m_hierarchy, cv::RETR_TREE,
                                           MY_CHOOSE_MODEL, shift, 4.0f);
    }
    LOG_INFO_KEPT << sizeText(bitImage) << "findContoursByBitending:  ms "
              << 1000.0 * static_cast<double>(clock() - start) / CLOCKS_PER_SEC << " con size " << trail.m_contoursSrc.size() - before
              << ", pix to find roi" << rectLogText(rect) << " image"
              << rectLogText(cv::Rect(0, 0, bitImage.cols, bitImage.rows));
  });
}

bool checkContourHierarchy(const TrailContainer& trail) {
  const size_t n = trail.m_contoursSrc.size();
  if (n != trail.m_hierarchy.size() || trail.m_trailStatus < 0) {
    LOG(ERROR) << "trail.m_contoursSrc.size()!=trail.m_hierarchy.size() || " << trail.m_trailStatus;
    return false;
  }
  const int count = static_cast<int>(n);
  for (size_t i = 0; i < n; ++i) {
    const cv::Vec4i& h = trail.m_hierarchy[i];
    if (!linkInRange(h[0], count) || !linkInRange(h[1], count) || !linkInRange(h[2], count) ||
        !linkInRange(h[3], count)) {
      LOG(ERROR) << "bad contour hierarchy: record " << i << " (" << h[0] << ", " << h[1] << ", " << h[2] << ", "
                 << h[3] << ") of " << n << " contours";
      return false;
    }
  }
  if (hasLinkCycle(trail.m_hierarchy)) {
    LOG(ERROR) << "bad contour hierarchy: the links of " << n << " contours form a cycle";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const int c = strayChild(trail.m_hierarchy, i);
    if (c >= 0) {
      LOG(ERROR) << "bad contour hierarchy: contour " << c << " of " << n << " names " << trail.m_hierarchy[c][3]
                 << " as its parent against the links of contour " << i;
      return false;
    }
  }
  return true;
}

namespace {

// Marker pens (5, 11) of a colour of 1..253 on a gray image draw through the
// scratch image.
bool translucentMarker(const TrailContainer& trail, const cv::Mat& dst) {
  return (trail.penType == 5 || trail.penType == 11) && trail.penColor >= 1 && trail.penColor <= 253 &&
         dst.type() == CV_8UC1;
}

// One outer contour with its descendants as one filled drawing is handed
// them: headers over their points, their links renumbered among them.
// OpenCV builds a header for every contour of the vector it is given, so a
// stroke of many outer contours drawn one at a time from the whole vector
// costs the square of their number. Kept between strokes (the drawing is
// serialised).
struct FillGroup {
  std::vector<cv::Mat> contours;
  std::vector<cv::Vec4i> links;
  // Contour indexes in group order; the group index of each contour, -1
  // for those outside the group.
  std::vector<int> members;
  std::vector<int> place;
  // The group's points copied, for the marker's drawing.
  std::vector<std::vector<cv::Point>> copies;
};

// The thread's group, its address taken once a stroke (not again at every
// use in the loops).
[[gnu::noinline]] FillGroup& fillGroup() {
  thread_local FillGroup g;
  return g;
}

// The descendants of root through first child and next links, every one
// of them once and with its parent link naming the contour whose child list
// holds it; false when the links say otherwise (a damaged stored outline),
// which is drawn from the whole vector as it stands.
bool gatherDescendants(const std::vector<cv::Vec4i>& h, int root, FillGroup& g) {
  g.members.clear();
  g.members.push_back(root);
  g.place[root] = 0;
  for (size_t j = 0; j < g.members.size(); ++j) {
    const int parent = g.members[j];
    for (int c = h[parent][2]; c >= 0; c = h[c][0]) {
      if (h[c][3] != parent || g.place[c] != -1) return false;
      g.place[c] = static_cast<int>(g.members.size());
      g.members.push_back(c);
    }
  }
  return true;
}

// checkContourHierarchy without its walk for cycles where every next and
// child link points past its own record, as the finder's tree order has
// them: along such links the indexes only grow, so no cycle is possible.
// Any other outline goes through the full check, which logs what is wrong.
bool drawableOutline(const TrailContainer& trail) {
  const size_t n = trail.m_contoursSrc.size();
  if (n != trail.m_hierarchy.size() || trail.m_trailStatus < 0) return checkContourHierarchy(trail);
  const int count = static_cast<int>(n);
  const cv::Vec4i* h = trail.m_hierarchy.data();
  // One pass: a record's own links are checked before the records they name
  // are read. As unsigned, v + 1 lies below count + 1 for v in [-1, count).
  const unsigned limit = static_cast<unsigned>(count) + 1;
  for (int i = 0; i < count; ++i) {
    const int next = h[i][0], prev = h[i][1], child = h[i][2], parent = h[i][3];
    const bool forward = (next == -1 || (next > i && next < count)) && (child == -1 || (child > i && child < count));
    if (!forward || static_cast<unsigned>(prev) + 1u >= limit || static_cast<unsigned>(parent) + 1u >= limit)
      return checkContourHierarchy(trail);
    if ((child >= 0 && h[child][3] != i) || (next >= 0 && h[next][3] != parent)) return checkContourHierarchy(trail);
  }
  return true;
}

// Each outer contour with its holes, and the islands in them, in one call
// each, the calls in contour order. A group that holds every contour is
// drawn from the vector as it is.
void fillOuterContours(const TrailContainer& trail, cv::Mat& image, const std::vector<std::vector<cv::Point>>& contours,
                       int colour, cv::Point offset, double drawScale) {
  FillGroup& g = fillGroup();
  const std::vector<cv::Vec4i>& h = trail.m_hierarchy;
  const size_t n = contours.size();
  if (g.place.size() < n) g.place.resize(n, -1);
  const bool marker = translucentMarker(trail, image);
  for (size_t i = 0; i < n; ++i) {
    if (h[i][3] != -1 || contours[i].empty()) continue;
    // An outer contour without holes (most of a pencil's specks) is a group
    // of one, its links all -1: nothing to gather or renumber.
    const bool lone = h[i][2] < 0 && n > 1 && !marker;
    size_t k = 1;
    if (lone) {
      g.members.assign(1, static_cast<int>(i));
    } else {
      const bool sound = gatherDescendants(h, static_cast<int>(i), g);
      k = g.members.size();
      if (!sound || k == n) {
        for (int m : g.members) g.place[m] = -1;
        drawAllowMarkContours(trail, image, contours, static_cast<int>(i), cv::Scalar(colour), -1, 8, h, INT_MAX,
                              offset, drawScale);
        continue;
      }
      g.links.resize(k);
      auto inGroup = [&g](int v) { return v >= 0 ? g.place[v] : -1; };
      for (size_t j = 0; j < k; ++j) {
        const int m = g.members[j];
        // The root's siblings are not the group's.
        g.links[j] = j == 0 ? cv::Vec4i(-1, -1, inGroup(h[m][2]), -1)
                            : cv::Vec4i(inGroup(h[m][0]), inGroup(h[m][1]), inGroup(h[m][2]), inGroup(h[m][3]));
      }
      for (int m : g.members) g.place[m] = -1;
      if (marker) {
        g.copies.resize(k);
        for (size_t j = 0; j < k; ++j) g.copies[j] = contours[g.members[j]];
        drawAllowMarkContours(trail, image, g.copies, 0, cv::Scalar(colour), -1, 8, g.links, INT_MAX, offset,
                              drawScale);
        continue;
      }
    }
    g.contours.clear();
    for (int m : g.members) g.contours.emplace_back(contours[m], false);
    // A lone contour's links are all -1, as no links give.
    const cv::_InputArray links = k == 1 ? cv::_InputArray() : cv::_InputArray(g.links);
    guarded("drawAllowMarkContours",
            [&] { cv::drawContours(image, g.contours, 0, cv::Scalar(colour), -1, 8, links, INT_MAX, offset); });
  }
}

}  // namespace

void drawContoursOnCimage(CIMAGE* image, TrailContainer& trail, bool invertColour, double drawScale, cv::Point offset) {
  cv::Mat m = cimage2Mat(image);
  if (m.empty()) {
    LOG(ERROR) << "drawContoursOnCimage: no image";
    return;
  }
  drawContoursOnCimage(m, trail, invertColour, drawScale, offset);
}

void drawContoursOnCimage(cv::Mat& image, TrailContainer& trail, bool invertColour, double drawScale,
                          cv::Point offset) {
  if (!drawableOutline(trail)) return;
  if (image.empty()) return;
  guarded("drawContoursOnCimage", [&] {
    const int colour = invertColour ? 255 - trail.penColor : trail.penColor;
    const bool smooth = trail.m_filterFlag != 0 || drawScale != 1.0;
    std::vector<std::vector<cv::Point>> contours;
    contours.reserve(trail.m_contoursSrc.size());
    for (const auto& c : trail.m_contoursSrc) {
      if (smooth) {
        std::vector<cv::Point2f> copy = c;
        filterContourPoints(copy, trail.m_factorResize, drawScale);
        contours.push_back(cvtPoint2f2Int(copy));
      } else {
        contours.push_back(cvtPoint2f2Int(c));
      }
    }
    fillOuterContours(trail, image, contours, colour, offset, drawScale);
  });
}

void drawTracedContours(CIMAGE* image, TrailContainer& trail, const std::vector<std::vector<cv::Point>>& traced,
                        cv::Point offset) {
  if (trail.m_filterFlag != 0 || traced.size() != trail.m_contoursSrc.size()) {
    drawContoursOnCimage(image, trail, false, 1, offset);
    return;
  }
  cv::Mat m = cimage2Mat(image);
  if (m.empty()) {
    LOG(ERROR) << "drawContoursOnCimage: no image";
    return;
  }
  if (!drawableOutline(trail)) return;
  guarded("drawContoursOnCimage", [&] { fillOuterContours(trail, m, traced, trail.penColor, offset, 1); });
}

void drawAllowMarkContours(const TrailContainer& trail, cv::Mat& dst,
                           const std::vector<std::vector<cv::Point>>& contours, int contourIdx,
                           const cv::Scalar& colour, int thickness, int lineType,
                           const std::vector<cv::Vec4i>& hierarchy, int maxLevel, cv::Point offset, double) {
  if (dst.empty() || contours.empty()) return;
  guarded("drawAllowMarkContours", [&] {
    if (!translucentMarker(trail, dst)) {
      cv::drawContours(dst, contours, contourIdx, colour, thickness, lineType, hierarchy, maxLevel, offset);
      return;
    }
    if (g_markerScratch.size() != dst.size() || g_markerScratch.type() != CV_8UC1) {
      g_markerScratch = cv::Mat(dst.size(), CV_8UC1, cv::Scalar(255));
    }
    cv::drawContours(g_markerScratch, contours, contourIdx, colour, thickness, lineType, hierarchy, maxLevel, offset);
    // The scratch image is white but for what the call drew, which lies in
    // the box of the contours as drawn (scaled before the offset was added):
    // elsewhere the darker pixel is the destination's, and the scratch image
    // must come back white.
    const cv::Rect whole(0, 0, dst.cols, dst.rows);
    const cv::Rect region = biggerRect(getContourRect(contours) + offset, 1) & whole;
    if (region.area() > 0) {
      get2GrayMatMinVal(g_markerScratch, dst, region);
      g_markerScratch(region).setTo(255);
    }
  });
}

void draw4x4bitContoursOnCimage(CIMAGE* image, TrailContainer& trail, cv::Rect& rect, bool unused, double drawScale,
                                cv::Point offset) {
  if (image == nullptr || image->p == nullptr || image->width <= 0 || image->height <= 0) {
    LOG(ERROR) << "draw4x4bitContoursOnCimage: no image";
    return;
  }
  // A packed record counts pixels in width; the Mat counts bytes.
  const int bytes = image->depth == 0 ? image->width / 8 : image->width * image->depth;
  const int step = image->widthStep > 0 ? image->widthStep : bytes;
  cv::Mat m(image->height, bytes, CV_8UC1, image->p, static_cast<size_t>(step));
  draw4x4bitContoursOnCimage(m, trail, rect, unused, drawScale, offset);
}

void draw4x4bitContoursOnCimage(cv::Mat& image, TrailContainer& trail, cv::Rect& rect, bool, double drawScale,
                                cv::Point offset) {
  if (trail.m_contoursSrc.empty() || trail.m_contoursSrc.size() != trail.m_hierarchy.size() ||
      trail.m_trailStatus < 0) {
    LOG(ERROR) << trail.m_contoursSrc.size() << "trail.m_contoursSrc.size() vs trail.m_hierarchy.size()"
               << trail.m_hierarchy.size() << " " << trail.m_trailStatus;
    return;
  }
  if (!checkContourHierarchy(trail)) return;
  if (image.empty() || image.type() != CV_8UC1) return;
  guarded("draw4x4bitContoursOnCimage", [&] {
    const bool smooth = trail.m_factorResize > 1.2 || drawScale != 1.0;
    std::vector<std::vector<cv::Point>> contours;
    contours.reserve(trail.m_contoursSrc.size());
    for (const auto& c : trail.m_contoursSrc) {
      std::vector<cv::Point2f> s;
      s.reserve(c.size());
      for (const cv::Point2f& p : c) s.push_back(p * 4.0f);
      if (smooth) filterContourPoints(s, trail.m_factorResize * 4 + 5, drawScale);
      contours.push_back(cvtPoint2f2Int(s));
    }
    const cv::Point shift(4 * offset.x, 4 * offset.y);
    cv::Rect r = getContourRect(contours) + shift;
    rect = rectStartTo4Factor(r);
    packedfill::fillOutlines(image, contours, shift);
  });
}

void filterContourPoints(std::vector<cv::Point2f>& contour, double resizeFactor, double drawScale) {
  if (drawScale != 1.0) {
    for (cv::Point2f& p : contour) p *= static_cast<float>(drawScale);
  }
  const size_t n = contour.size();
  if (n <= 3) return;
  // Unit-spaced points along every edge, the last edge closing the contour.
  double total = static_cast<double>(n);
  std::vector<int> steps(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f d = contour[(i + 1) % n] - contour[i];
    const double len = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y);
    if (!std::isfinite(len) || len >= static_cast<double>(FILTER_CONTOUR_MAX_POINTS)) {
      total = static_cast<double>(FILTER_CONTOUR_MAX_POINTS) + 1;
      break;
    }
    steps[i] = static_cast<int>(len);
    if (steps[i] > 1) total += steps[i] - 1;
  }
  if (total > static_cast<double>(FILTER_CONTOUR_MAX_POINTS)) {
    LOG_FIRST_N(ERROR, 3) << "filterContourPoints: " << n << " points would make more than "
                          << FILTER_CONTOUR_MAX_POINTS << ", left as they are";
    return;
  }
  std::vector<cv::Point2f> dense;
  dense.reserve(std::max<size_t>(3000, static_cast<size_t>(total)));
  for (size_t i = 0; i < n; ++i) {
    const cv::Point2f p = contour[i];
    const cv::Point2f q = contour[(i + 1) % n];
    dense.push_back(p);
    const int m = steps[i];
    for (int j = 1; m > 1 && j < m; ++j) dense.push_back(p + (q - p) * (static_cast<float>(j) / m));
  }
  const double ev = drawScale * resizeFactor;
  const int e = std::isfinite(ev) && std::fabs(ev) < 1e6 ? static_cast<int>(ev) + 1 : INT_MAX;
  if (e < static_cast<int>(dense.size())) {
    std::vector<cv::Point2f> s = GaussianSmoothContour(dense, e, 10);
    s = GaussianSmoothContour(s, e, 10);
    s = mean3pointsContourPoins(s);
    std::vector<cv::Point2f> half;
    half.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size() / 2; ++i) half.push_back(s[2 * i]);
    if (half.size() < 2) half.clear();
    contour.swap(half);
  } else {
    contour.swap(dense);
  }
}

std::vector<cv::Point2f> GaussianSmoothContour(const std::vector<cv::Point2f>& contour, int a, double sigma) {
  const int n = static_cast<int>(contour.size());
  if (a >= n || a < 0 || n == 0) return contour;
  const int len = n + 2 * a;
  cv::Mat xs(1, len, CV_32F), ys(1, len, CV_32F);
  for (int i = 0; i < len; ++i) {
    const cv::Point2f& p = contour[((i - a) % n + n) % n];
    xs.at<float>(0, i) = p.x;
    ys.at<float>(0, i) = p.y;
  }
  const int k = std::max(2 * a + 1, 5);
  cv::Mat bx, by;
  cv::GaussianBlur(xs, bx, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101);
  cv::GaussianBlur(ys, by, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101);
  std::vector<cv::Point2f> out(n);
  for (int i = 0; i < n; ++i) out[i] = cv::Point2f(bx.at<float>(0, i + a), by.at<float>(0, i + a));
  return out;
}

std::vector<cv::Point2f> mean3pointsContourPoins(const std::vector<cv::Point2f>& contour) {
  const size_t n = contour.size();
  std::vector<cv::Point2f> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = (contour[(i + n - 1) % n] + contour[i] + contour[(i + 1) % n]) / 3.0f;
  }
  return out;
}

// Held to the page range: a damaged note's point at an int32 limit plus a
// margin must not wrap to the other side.
std::vector<cv::Point> movePoints(const std::vector<cv::Point>& points, int dx, int dy) {
  std::vector<cv::Point> out(points.size());
  for (size_t i = 0; i < points.size(); ++i) out[i] = cv::Point(pageSum(points[i].x, dx), pageSum(points[i].y, dy));
  return out;
}

std::vector<cv::Point2f> movePoints(const std::vector<cv::Point2f>& points, float dx, float dy) {
  std::vector<cv::Point2f> out(points);
  for (cv::Point2f& p : out) p += cv::Point2f(dx, dy);
  return out;
}

void movePoints(std::vector<std::vector<cv::Point2f>>& contours, float dx, float dy) {
  for (auto& c : contours) c = movePoints(c, dx, dy);
}

void adjustDotsWidth(std::vector<float>& widths, double factor, double sigma) {
  if (widths.size() <= 80) return;
  int k;
  if (factor > 0.25 && factor < 1.0) {
    k = 21;
  } else if (factor > 1.0 && factor < 1e6) {
    k = 2 * static_cast<int>(21 * factor / 2) + 1;
  } else {
    return;
  }
  cv::Mat row(1, static_cast<int>(widths.size()), CV_32F, widths.data());
  cv::Mat out;
  cv::GaussianBlur(row, out, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101);
  out.copyTo(row);
}

std::vector<cv::Point> getQadraticSmoothPoints(const std::vector<cv::Point>& points) {
  if (points.size() < 2) return points;
  std::vector<cv::Point> out;
  out.reserve(2 * points.size());
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    out.push_back(points[i]);
    out.emplace_back((points[i].x + points[i + 1].x) / 2, (points[i].y + points[i + 1].y) / 2);
  }
  out.push_back(points.back());
  return out;
}

std::vector<cv::Point> getCubicSmoothPoints(const std::vector<cv::Point>& points) {
  const size_t n = points.size();
  if (n < 4) return points;
  auto at = [&](long i) {
    i = std::max(0L, std::min(static_cast<long>(n) - 1, i));
    return cv::Point2f(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
  };
  std::vector<cv::Point> out;
  out.reserve(8 * n);
  for (size_t i = 0; i + 1 < n; ++i) {
    const cv::Point2f p1 = at(static_cast<long>(i) - 1), p2 = at(i), p3 = at(i + 1), p4 = at(i + 2);
    const cv::Point2f m1 = (p1 + p2) * 0.5f, m2 = (p2 + p3) * 0.5f, m3 = (p3 + p4) * 0.5f;
    const float l1 = static_cast<float>(cv::norm(p2 - p1)), l2 = static_cast<float>(cv::norm(p3 - p2)),
                l3 = static_cast<float>(cv::norm(p4 - p3));
    const float k1 = l1 / (l1 + l2 + 0.00001f), k2 = l2 / (l2 + l3 + 0.00001f);
    const cv::Point2f c1 = p2 + (m2 - (m1 + (m2 - m1) * k1)) * 0.5f;
    const cv::Point2f c2 = p3 + (m2 - (m2 + (m3 - m2) * k2)) * 0.5f;
    for (int s = 0; s < 8; ++s) {
      const float t = s / 8.0f, u = 1 - t;
      const cv::Point2f b = p2 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p3 * (t * t * t);
      out.emplace_back(static_cast<int>(b.x), static_cast<int>(b.y));
    }
  }
  out.push_back(points.back());
  return out;
}

cv::Point quadraticBezier(const cv::Point2f& p0, const cv::Point2f& p1, const cv::Point2f& p2, float t) {
  const float u = 1 - t;
  const cv::Point2f b = p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
  return cv::Point(static_cast<int>(b.x), static_cast<int>(b.y));
}
