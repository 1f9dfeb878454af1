/*
 * Smooths jagged colour borders in four-channel images by morphological antialiasing: it finds
 * colour steps between neighbouring pixels and blends along them. rgbaImageAntialising handles
 * heights that are not a multiple of 16 and passes the rest to rgbaImageAntialisingPart; that
 * function and the alpha variant share runPhases, which marks edges, blends along rows,
 * transposes, then blends along columns. During the phases the top byte of each pixel word holds
 * edge flags instead of alpha, so the callers set alpha afterwards. The blending reads those
 * flags, so the order of the phases is fixed.
 */
#include "antialising/antialising.h"

#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

#include "tools/ulog.h"

namespace {

// Rows or columns in one unit of parallel work. Edge marking and blending round down to whole
// blocks: a height of 100 gives 6 blocks (rows 0 to 95), and rows 96 to 99 get no edges of their
// own.
constexpr int BLOCK = 16;
constexpr int DEFAULT_THREADS = 3;
// These word masks agree with the byte-wise access in markEdges only on a little-endian machine,
// where the byte at offset 3 is the top byte of the word.
constexpr uint32_t COLOUR_MASK = 0x00FFFFFFu;
constexpr uint32_t FLAG_MASK = 0xFF000000u;
constexpr uint32_t TRANSPARENT_WHITE = 0x00FFFFFFu;

std::atomic<int> threadCount{DEFAULT_THREADS};

// A null pointer means the run cannot be stopped. The relaxed load is enough because only the flag
// itself is read, and no other data is handed over with it.
bool stopped(const bool* stop) { return stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED); }

// Some colour byte differs by 16 or more.
inline bool colourDiffers(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 3; ++c) {
    // Values 200 and 185 differ by 15 (0x0F) and make no edge; 200 and 184 differ by 16 (0x10) and
    // do.
    if ((std::abs(a[c] - b[c]) & 0xF0) != 0) return true;
  }
  return false;
}

// 0.1 p + 0.9 (a p + b n) per colour byte, truncated and clamped; byte 3 of p stays.
inline uint32_t mix(uint32_t p, uint32_t n, float a, float b) {
  // The edge flags must survive blending, because later runs, neighbouring lines and the vertical
  // pass still read them from the same words.
  uint32_t out = p & FLAG_MASK;
  for (int shift = 0; shift < 24; shift += 8) {
    const float pc = static_cast<float>((p >> shift) & 0xFF);
    const float nc = static_cast<float>((n >> shift) & 0xFF);
    const float m = a * pc + b * nc;
    // With p = 0, n = 255 and a = b = 0.5, m is 127.5 and the result is 114, not 127: the tenth of
    // p taken before mixing damps the blend.
    const int v = std::clamp(static_cast<int>(pc * 0.1f + m * 0.9f), 0, 255);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// 0.875 p + 0.125 n per colour byte, without damping.
inline uint32_t mixSingle(uint32_t p, uint32_t n) {
  uint32_t out = p & FLAG_MASK;
  for (int shift = 0; shift < 24; shift += 8) {
    const float pc = static_cast<float>((p >> shift) & 0xFF);
    const float nc = static_cast<float>((n >> shift) & 0xFF);
    const int v = std::clamp(static_cast<int>(0.875f * pc + 0.125f * nc), 0, 255);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

void replaceSpecialValues(uint32_t* p, size_t count) {
  // Whole words are compared, alpha included, so this must run before markEdges overwrites the top
  // byte. A zero word turns white and therefore forms no edge against white paper, while opaque
  // black (0xFF000000) stays as it is.
  for (size_t i = 0; i < count; ++i) {
    switch (p[i]) {
      case 0x80000000u: p[i] = 0xFF7F7F7Fu; break;
      case 0x48000000u: p[i] = 0xFFB7B7B7u; break;
      case 0xFFFEFEFEu: p[i] = 0xFFEEEEEEu; break;
      case 0x00000000u: p[i] = 0x00FFFFFFu; break;
      default: break;
    }
  }
}

// Edge flags of rows [y0, y1). Colours are read and flags written byte by
// byte, so a neighbouring block may read the same words at the same time.
void markEdges(const MLAAData& d, int y0, int y1) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(d.image);
  for (int y = y0; y < y1; ++y) {
    // The last row and the last column are compared with themselves and so never carry a flag. The
    // blending relies on this when it reaches for the next line.
    const int below = y + 1 < d.height ? y + 1 : y;
    for (int x = 0; x < d.width; ++x) {
      const int right = x + 1 < d.width ? x + 1 : x;
      const uint8_t* self = bytes + 4 * (static_cast<size_t>(y) * d.stride + x);
      uint8_t flags = 0;
      if (colourDiffers(self, bytes + 4 * (static_cast<size_t>(below) * d.stride + x))) flags |= 0x80;
      if (colourDiffers(self, bytes + 4 * (static_cast<size_t>(y) * d.stride + right))) flags |= 0x40;
      bytes[4 * (static_cast<size_t>(y) * d.stride + x) + 3] = flags;
    }
  }
}

// Ramp from one corner of a run to the other across the line boundary.
void blendInterval(uint32_t* buf, long from, long to, long offset, long lineStep, float e, float f) {
  // offset +lineStep: near is the current line; -lineStep: near is the line below.
  auto nearAt = [&](long x) -> uint32_t& { return offset > 0 ? buf[x] : buf[x + lineStep]; };
  auto farAt = [&](long x) -> uint32_t& { return offset > 0 ? buf[x + lineStep] : buf[x]; };
  const float len = static_cast<float>(to - from + 1);
  // The near line's own weight climbs from e towards 1 at the middle. For from = 0, to = 7, e = f
  // = 0.5, v is 0.125 and mid is 3: pixels 0 to 2 keep 0.5625, 0.6875 and 0.8125 of the near line,
  // and on the far line pixels 4 to 7 take 0.125, 0.25, 0.375 and 0.5 from it.
  const float v = 2 * (1 - e) / len;
  const float vf = 2 * (1 - f) / len;
  const long mid = (from + to) / 2;
  float k = e + v / 2;
  long x = from;
  // The body runs once before the test, so a two-pixel run (mid equal to from) still gets its
  // first pixel blended. Callers guarantee from < to.
  do {
    nearAt(x) = mix(nearAt(x), farAt(x), k, 1 - k);
    k += v;
    ++x;
  } while (x < mid);
  float kf;
  if (x == mid) {
    nearAt(mid) = mix(nearAt(mid), farAt(mid), 1 - v / 8, v / 8);
    // The near pixel has already been changed by the line above, so the far one mixes with the
    // blended value.
    farAt(mid) = mix(farAt(mid), nearAt(mid), 1 - vf / 8, vf / 8);
    x = mid + 1;
    kf = vf;
  } else {
    // Without a separate middle pixel the far ramp starts half a step in, mirroring the near ramp.
    // For from = 0 and to = 1 with both weights 0.5, each pixel takes 0.25 of the other line.
    kf = vf / 2;
  }
  const long stop = std::max(x, to);
  do {
    farAt(x) = mix(farAt(x), nearAt(x), 1 - kf, kf);
    kf += vf;
    ++x;
  } while (x <= stop);
}

// Ramp of the current line alone towards the line below, up to the middle.
void halfBlend(uint32_t* buf, long from, long to, long lineStep, float e) {
  const float len = static_cast<float>(to - from + 1);
  const float v = 2 * (1 - e) / len;
  // Pixels beyond the middle and the line below stay unchanged, because a corner pair on one side
  // only gives no ramp to continue there.
  const long mid = (from + to) / 2;
  float k = e + v / 2;
  long x = from;
  do {
    buf[x] = mix(buf[x], buf[x + lineStep], k, 1 - k);
    k += v;
    ++x;
  } while (x < mid);
  if (x == mid) buf[mid] = mix(buf[mid], buf[mid + lineStep], 1 - v / 8, v / 8);
}

// The line routine over the lines that start at first, first + lineStep, ... below end.
void processLines(uint32_t* buf, long first, long end, long lineLength, long lineCount, long lineStep, uint32_t L) {
  // Swaps one edge bit for the other: L marks an edge along the line, M one across it, between a
  // pixel and its successor.
  const uint32_t M = L ^ 0xC0000000u;
  const long total = lineStep * lineCount;
  auto has = [&](long at, uint32_t flag) { return at >= 0 && at < total && (buf[at] & flag) != 0; };
  for (long s = first; s < end; s += lineStep) {
    // The first line of the buffer has no line above, so the tests for one look at the line
    // itself.
    const long up = (s == first && first == 0) ? 0 : -lineStep;
    const long last = s + lineLength - 1;
    long K = s;
    // Each round handles one run t..r of consecutive pixels with an edge along the line, then
    // continues behind it. Lines are worked in ascending order, and each blend also changes the
    // line below, so a later line starts from already blended colours.
    while (K < last) {
      long t = K;
      while (t <= last && (buf[t] & L) == 0) ++t;
      if (t > last) break;
      if (t == last || (buf[t + 1] & L) == 0) {
        // A run of one pixel is too short for a ramp. With 0 above 255, the upper pixel becomes 31
        // and the lower one, mixed with that new value, 227.
        buf[t] = mixSingle(buf[t], buf[t + lineStep]);
        buf[t + lineStep] = mixSingle(buf[t + lineStep], buf[t]);
        K = t + 1;
        continue;
      }
      long r = t + 1;
      while (r + 1 <= last && (buf[r + 1] & L) != 0) ++r;
      // The crossing edge that starts a run is flagged on the pixel before it, so the search
      // begins one pixel earlier unless the run starts the line.
      const long a = t == s ? t : t - 1;
      long ul = -1, ur = -1, ll = -1, lr = -1;
      float wul = 0.5f, wur = 0.5f, wlr = 0.5f;
      // Looks for the corners of the run: ul and ur on the current line, ll and lr on the line
      // below, the left ones searched from the left and the right ones from the right. A corner
      // confirmed by a second edge wins; otherwise a plain crossing edge is accepted, and -1 means
      // none. With a run 4..9 and a crossing edge on pixel 3, ul is 4.
      for (long x = a; x <= r - 1; ++x) {
        if (has(x, M) && has(x + up, L)) { ul = x + 1; break; }
      }
      if (ul < 0) {
        for (long x = a; x <= r - 1; ++x) {
          if (has(x, M)) { ul = x + 1; wul = 0.50001f; break; }
        }
      }
      for (long x = r; x >= a + 1; --x) {
        if (has(x, M) && has(x + 1 + up, L)) { ur = x; break; }
      }
      if (ur < 0) {
        for (long x = r; x >= a + 1; --x) {
          if (has(x, M)) { ur = x; wur = 0.50001f; break; }
        }
      }
      for (long x = a; x <= r - 1; ++x) {
        if (has(x + lineStep, M) && has(x + lineStep, L)) { ll = x + 1; break; }
      }
      if (ll < 0) {
        for (long x = a; x <= r - 1; ++x) {
          if (has(x + lineStep, M)) { ll = x + 1; break; }
        }
      }
      for (long x = r; x >= a + 1; --x) {
        if (has(x + lineStep, M) && has(x + lineStep + 1, L)) {
          lr = x;
          // Two lines further down must still lie in the buffer for the corner to count as fully
          // confirmed.
          wlr = x + 2 * lineStep < total ? 0.5f : 0.50001f;
          break;
        }
      }
      if (lr < 0) {
        for (long x = r; x >= a + 1; --x) {
          if (has(x + lineStep, M)) { lr = x; wlr = 0.50001f; break; }
        }
      }
      // Corners on opposite lines form a step and get a full ramp across the boundary; when both
      // diagonals exist, both are blended, one after the other. Only without such a step are
      // corners on the same line joined by half ramps.
      if (ul >= 0 && lr >= 0 && ul < lr) {
        blendInterval(buf, ul, lr, lineStep, lineStep, wul, wlr);
        if (ll >= 0 && ur >= 0 && ll < ur) blendInterval(buf, ll, ur, -lineStep, lineStep, 0.5f, wur);
      } else if (ll >= 0 && ur >= 0 && ll < ur) {
        blendInterval(buf, ll, ur, -lineStep, lineStep, 0.5f, wur);
      } else {
        if (ul >= 0 && ur >= 0 && ul < ur) halfBlend(buf, ul, ur, lineStep, wul);
        if (ll >= 0 && lr >= 0 && ll < lr) halfBlend(buf, ll, lr, lineStep, 0.5f);
      }
      K = r + 1;
    }
  }
}

// Runs `block` over blocks 0..count-1: first the even blocks, then the odd
// ones. A block writes only its own lines and the first line of the next
// block, so blocks of one parity never touch the same pixels and the result
// is the same for any number of threads.
template <typename F>
void forBlocks(int count, const bool* stop, F block) {
  const int threads = threadCount.load();
  for (int parity = 0; parity < 2; ++parity) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int b = parity; b < count; b += 2) {
      // An OpenMP loop cannot be left early, so a stop request makes the remaining blocks do
      // nothing instead. The same holds in forRanges.
      if (!stopped(stop)) block(b);
    }
  }
}

template <typename F>
void forRanges(int count, const bool* stop, F range) {
  // All ranges run at once, without the even and odd split, so a range body may write only pixels
  // that belong to its own range.
  const int threads = threadCount.load();
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int b = 0; b < count; ++b) {
    if (!stopped(stop)) range(b);
  }
}

// Phase 1: edge flags of every row; rows below the last whole block get none.
void phaseMarkEdges(const MLAAData& d, const bool* stop) {
  const int blocks = d.height / BLOCK;
  forRanges(blocks, stop, [&](int b) { markEdges(d, b * BLOCK, (b + 1) * BLOCK); });
  // Clearing the top byte matters here: leftover alpha bits would otherwise be read as edge flags.
  for (int y = blocks * BLOCK; y < d.height; ++y) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(d.image + static_cast<size_t>(y) * d.stride);
    for (int x = 0; x < d.width; ++x) bytes[4 * x + 3] = 0;
  }
}

// Phase 2: the horizontal pass, then the whole image transposed into `work`.
void phaseHorizontal(const MLAAData& d, const bool* stop) {
  const long stride = d.stride;
  forBlocks(d.height / BLOCK, stop, [&](int b) {
    const long first = static_cast<long>(BLOCK) * b * stride;
    long end = static_cast<long>(BLOCK) * (b + 1) * stride;
    // The last row has no row below to blend with. At a height of 32, block 1 therefore covers
    // rows 16 to 30.
    if (end >= static_cast<long>(d.height) * stride) end = static_cast<long>(d.height - 1) * stride;
    processLines(d.image, first, end, d.width, d.height, stride, MLAA_EDGE_BELOW);
  });
  // Rounded up, unlike the blending blocks, so that the leftover rows reach the transposed buffer
  // too.
  const int rowRanges = (d.height + BLOCK - 1) / BLOCK;
  forRanges(rowRanges, stop, [&](int b) {
    const int y1 = std::min(d.height, (b + 1) * BLOCK);
    for (int y = b * BLOCK; y < y1; ++y) {
      // Pixel (x, y) lands at x * height + y, so a column becomes a contiguous line and
      // processLines can serve both directions. Flags travel along in the top byte.
      for (int x = 0; x < d.width; ++x) d.work[static_cast<size_t>(x) * d.height + y] = d.image[y * stride + x];
    }
  });
}

// Phase 3: the vertical pass on the transposed buffer, written back for the
// whole blocks of 16 columns.
void phaseVertical(const MLAAData& d, const bool* stop) {
  const long h = d.height;
  // Columns after the last whole block keep the result of the horizontal pass: at a width of 1404
  // there are 87 blocks, and columns 1392 to 1403 are not written back.
  const int blocks = d.width / BLOCK;
  forBlocks(blocks, stop, [&](int b) {
    const long first = static_cast<long>(BLOCK) * b * h;
    const long end = BLOCK * b + BLOCK < d.width ? (BLOCK * b + BLOCK) * h : (d.width - 1) * h;
    processLines(d.work, first, end, h, d.width, h, MLAA_EDGE_RIGHT);
  });
  forRanges(blocks, stop, [&](int b) {
    for (int y = 0; y < d.height; ++y) {
      for (int x = b * BLOCK; x < (b + 1) * BLOCK; ++x) {
        d.image[static_cast<size_t>(y) * d.stride + x] = d.work[static_cast<size_t>(x) * h + y];
      }
    }
  });
}

bool usableWorkImage(const cv::Mat& m) {
  // The phases treat the image as one array of rows * cols words, which holds only when no padding
  // separates the rows.
  return !m.empty() && m.data != nullptr && m.type() == CV_8UC4 && m.isContinuous();
}

uint32_t* words(cv::Mat& m) { return reinterpret_cast<uint32_t*>(m.data); }

double elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Special values, the three phases and, with a colour source, the colour
// transfer after phase 1. False when `stop` ended the run after a phase.
bool runPhases(cv::Mat& work, cv::Mat& second, cv::Mat* colours, const bool* stop) {
  const size_t count = work.total();
  replaceSpecialValues(words(work), count);
  MLAAData data{words(work), words(second), work.cols, work.rows, work.cols};
  phaseMarkEdges(data, stop);
  // A stopped phase may have skipped blocks, so its half-finished output must not feed the next
  // one. The pixels already changed are not restored.
  if (stopped(stop)) return false;
  if (colours != nullptr) {
    // Edges found on the work image's colours are blended with the source's.
    uint32_t* f = words(work);
    const uint32_t* g = words(*colours);
    for (size_t i = 0; i < count; ++i) {
      // Only the colour is replaced; the flags found on the work image stay. Where the source word
      // is 0, the work image keeps its own colour.
      if (g[i] != 0) f[i] = (f[i] & FLAG_MASK) | (g[i] & COLOUR_MASK);
    }
  }
  phaseHorizontal(data, stop);
  if (stopped(stop)) return false;
  phaseVertical(data, stop);
  return !stopped(stop);
}

}  // namespace

// Values below 1 restore the default of 3. Each parallel loop reads the count when it starts, so a
// change during a run applies from the next loop on.
void setAntialisingThreads(int threads) { threadCount = threads < 1 ? DEFAULT_THREADS : threads; }
int getAntialisingThreads() { return threadCount.load(); }

cv::Mat cvtMat2rgba(const cv::Mat& src) {
  cv::Mat out;
  switch (src.channels()) {
    case 1: cv::cvtColor(src, out, cv::COLOR_GRAY2BGRA); return out;
    case 3: cv::cvtColor(src, out, cv::COLOR_BGR2BGRA); return out;
    // No copy is made: the result shares its pixels with src, so whatever the phases write appears
    // in the caller's image as well. Grey and three-channel input gets a new buffer.
    case 4: return src;
    default: LOG(ERROR) << "bad image"; return out;
  }
}

cv::Mat MLAAData2Mat(const MLAAData* data) {
  if (data == nullptr || data->image == nullptr) return cv::Mat();
  // The Mat only wraps the buffer and does not own it, so the buffer must outlive it. Rows are
  // taken to lie width * 4 bytes apart.
  return cv::Mat(data->height, data->width, CV_8UC4, data->image, static_cast<size_t>(data->width) * 4);
}

cv::Mat rgbaImageAntialisingPart(cv::Mat& foreground, cv::Mat& background, bool skip, const bool* stop) {
  // Errors and skip hand back background; a stopped run hands back foreground. With four-channel
  // input both images are worked on in place.
  if (skip) return background;
  const auto start = std::chrono::steady_clock::now();
  try {
    if (background.empty() || background.data == nullptr) {
      LOG(ERROR) << "bad image";
      return background;
    }
    cv::Mat target = cvtMat2rgba(background);
    if (target.empty() || target.data == nullptr) return background;
    cv::Mat work = cvtMat2rgba(foreground);
    if (work.empty() || work.data == nullptr) return background;
    // Both must be continuous 8-bit four-channel images of one size before
    // any pixel is touched.
    if (!usableWorkImage(work) || !usableWorkImage(target)) {
      LOG(ERROR) << "bad channels, return ";
      return background;
    }
    if (work.size() != target.size()) {
      LOG(ERROR) << "bad image size return";
      return background;
    }
    cv::Mat second = target.clone();
    const size_t count = work.total();
    // Colours are transferred only when the two images have separate pixels. If they share a
    // buffer, the source would be the work image itself.
    if (!runPhases(work, second, work.data != target.data ? &target : nullptr, stop)) return foreground;
    const uint32_t* f = words(work);
    uint32_t* g = words(target);
    for (size_t i = 0; i < count; ++i) {
      // The top byte still holds flags here. A white pixel without flags leaves the background
      // alone; any other pixel replaces it and becomes opaque.
      if (f[i] != TRANSPARENT_WHITE) g[i] = f[i] | FLAG_MASK;
    }
    LOG(INFO) << " anti time is (ms)" << elapsedMs(start);
    return target;
  } catch (const std::exception&) {
    LOG(ERROR) << "  error in anti this image";
    return background;
  }
}

cv::Mat rgbaImageAntialising(cv::Mat& foreground, cv::Mat& background, bool skip, const bool* stop) {
  if (foreground.rows % BLOCK == 0) return rgbaImageAntialisingPart(foreground, background, skip, stop);
  try {
    // The full pass leaves the rows after the last whole block without edges, so the last 16 rows
    // are smoothed separately and pasted over its result. With 100 rows the band is rows 84 to 99.
    const int y0 = std::max(foreground.rows - BLOCK, 0);
    cv::Rect band(0, y0, foreground.cols, foreground.rows - y0);
    if (band.width < 1 || band.height < 1) band = cv::Rect();
    band &= cv::Rect(0, 0, background.cols, background.rows);
    if (foreground.rows < 2 * BLOCK) {
      LOG(ERROR) << "not good image" << "[" << foreground.cols << " x " << foreground.rows << "]";
      return rgbaImageAntialisingPart(foreground, background, skip, stop);
    }
    if (band.empty()) return cv::Mat();
    // Both bands are copied before the full pass, which may change the pixels of foreground and
    // background in place.
    cv::Mat bandForeground = foreground(band).clone();
    cv::Mat bandBackground = background(band).clone();
    cv::Mat bandResult = rgbaImageAntialisingPart(bandForeground, bandBackground, skip, stop);
    cv::Mat result = rgbaImageAntialisingPart(foreground, background, skip, stop);
    const cv::Rect into = band & cv::Rect(0, 0, result.cols, result.rows);
    // An early return can deliver an image of another size or type. Only an exact match lets
    // copyTo write straight into the pixels of result.
    if (!bandResult.empty() && bandResult.size() == band.size() && into == band &&
        bandResult.type() == result.type()) {
      bandResult.copyTo(result(band));
    } else {
      LOG(ERROR) << "-----2222222222222-------------------------" << "[" << band.width << " x " << band.height
                 << " from (" << band.x << ", " << band.y << ")]" << "imageSrcForground size" << "["
                 << foreground.cols << " x " << foreground.rows << "]";
    }
    return result;
  } catch (const std::exception&) {
    LOG(ERROR) << "  error in anti this image";
    return background;
  }
}

cv::Mat rgbaGrayImageAntialisingOnlyChangeApha(cv::Mat& image, bool skip, bool whiteToTransparent, const bool* stop) {
  if (skip) return image;
  const auto start = std::chrono::steady_clock::now();
  try {
    cv::Mat work = cvtMat2rgba(image);
    if (work.empty() || work.data == nullptr) return image;
    if (!usableWorkImage(work)) {
      LOG(ERROR) << "bad channels, return ";
      return image;
    }
    cv::Mat second = work.clone();
    const size_t count = work.total();
    if (!runPhases(work, second, nullptr, stop)) return image;
    uint32_t* p = words(work);
    if (whiteToTransparent) {
      // Both branches overwrite the edge flags with real alpha. Here a white pixel without flags
      // becomes fully transparent and everything else opaque.
      for (size_t i = 0; i < count; ++i) p[i] = p[i] == TRANSPARENT_WHITE ? 0 : (p[i] | FLAG_MASK);
    } else {
      for (size_t i = 0; i < count; ++i) {
        const uint32_t c = p[i];
        // The brightest colour byte decides the alpha, so darker means more opaque: black gets
        // 255, white 0, and a pixel with bytes 200, 100 and 50 gets 55.
        const uint32_t top = std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
        p[i] = (c & COLOUR_MASK) | ((255 - top) << 24);
      }
    }
    LOG(INFO) << " anti time is (ms)" << elapsedMs(start);
    return work;
  } catch (const std::exception&) {
    LOG(ERROR) << "  error in anti this image";
    return image;
  }
}
