// The stroke eraser: cuts the strokes under an erase line into the pieces
// that survive, on one-byte page images or on packed 4 x 4-bit images.
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/findContoursByBit.h"
#include "draw_line/sparsetrail.h"
#include "draw_line/trailcontours.h"
#include "getpointsrect_shared.h"
#include "tools/getpointsrect.h"
#include "tools/uwriteimage.h"

using namespace pointsrect;

namespace {

constexpr int kMaxEraseThreads = 3;
// The in-page number of a piece inserted by the list form until it is renumbered.
constexpr int32_t kListPieceNumber = -12345632;
constexpr int32_t kCutStatus = -4;
// The name an erased five-star mark carries until the result is assembled.
const char* const kErasedFiveStarName = "fiveStarsSignan";
const char* const kFiveStarName = "fiveStarsSignal";
// Stroke rectangles beyond this are refused: their offsets would not fit an int.
constexpr int64_t kCoordinateLimit = int64_t{1} << 29;

using Contours = std::vector<std::vector<cv::Point2f>>;
using Hierarchy = std::vector<cv::Vec4i>;

int clampThreads(int n) { return std::min(std::max(n, 1), kMaxEraseThreads); }

// Intersection with left and top the larger, right and bottom the smaller;
// (0, 0, 0, 0) without positive width and height.
cv::Rect meet(const cv::Rect& a, const cv::Rect& b) {
  const int64_t x0 = std::max<int64_t>(a.x, b.x);
  const int64_t y0 = std::max<int64_t>(a.y, b.y);
  const int64_t x1 = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t y1 = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  if (x1 - x0 < 1 || y1 - y0 < 1) return cv::Rect(0, 0, 0, 0);
  return cv::Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
}

bool isEmpty(const cv::Rect& r) { return r.width < 1 || r.height < 1; }

// An image of at least one pixel (a page size of 0 makes none).
bool hasPixels(const CIMAGE* image) {
  return image != nullptr && image->p != nullptr && image->width > 0 && image->height > 0;
}

// The stroke's rectangle grown by 3 pixels on every side, not clamped; false
// for rectangles too far out to work with.
bool grownTrailRect(const TrailContainer& s, cv::Rect& r3) {
  const WideRect w = trailRect(s);
  const int64_t x = w.x0 - 3, y = w.y0 - 3, width = w.x1 - w.x0 + 6, height = w.y1 - w.y0 + 6;
  if (x < -kCoordinateLimit || y < -kCoordinateLimit || x > kCoordinateLimit || y > kCoordinateLimit ||
      width < 1 || height < 1 || width > kCoordinateLimit || height > kCoordinateLimit) {
    return false;
  }
  r3 = cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
  return true;
}

// The erase line's rectangle (corners inclusive) met with the canvas.
cv::Rect eraserRect(const TrailContainer& line, const cv::Rect& canvas) {
  const WideRect w = trailRect(line);
  const int64_t lo = -kCoordinateLimit, hi = kCoordinateLimit;
  const auto c = [&](int64_t v) { return static_cast<int>(std::min(std::max(v, lo), hi)); };
  return meet(cv::Rect(c(w.x0), c(w.y0), c(w.x1) - c(w.x0), c(w.y1) - c(w.y0)), canvas);
}

// A float point rounded half to even, refused when not finite or far out.
bool roundedPoint(const cv::Point2f& p, int& x, int& y) {
  constexpr float kLimit = 1.0e8f;
  if (!(p.x > -kLimit && p.x < kLimit && p.y > -kLimit && p.y < kLimit)) return false;
  x = static_cast<int>(std::nearbyint(p.x));
  y = static_cast<int>(std::nearbyint(p.y));
  return true;
}

// Calls test(x, y) for the integer points of every segment between
// consecutive outline points (the closing segment excluded), after
// convert(x, y); stops at the first true answer.
template <typename Convert, typename Test>
bool walkOutlineSegments(const TrailContainer& s, Convert convert, Test test) {
  for (const auto& contour : s.m_contoursSrc) {
    for (size_t j = 1; j < contour.size(); ++j) {
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      if (!roundedPoint(contour[j - 1], x0, y0) || !roundedPoint(contour[j], x1, y1)) continue;
      convert(x0, y0);
      convert(x1, y1);
      for (const cv::Point& p : getLinePoints(x0, y0, x1, y1)) {
        if (test(p.x, p.y)) return true;
      }
    }
  }
  return false;
}

// ---- Kept work images -----------------------------------------------------------

// Work images of one eraser kind, one slot per worker thread, kept between
// calls. The mutex is held for a whole erase and by the release.
struct SlotCache {
  std::mutex mutex;
  std::vector<CIMAGE*> slots;
  // Contour-finder buffers per slot (packed kind).
  std::vector<cv::FIND_C_COMMEN_PARA> finders;
  // The list form's eraser mask.
  CIMAGE* mask = nullptr;

  // Makes the slots on first use; false (logged) when there are none.
  bool ensureSlots(bool withFinders) {
    if (slots.empty()) {
      for (int i = 0; i < kMaxEraseThreads; ++i) {
        LOG(INFO) << "maxThreadNum is " << kMaxEraseThreads << " cur num " << i;
        slots.push_back(nullptr);
        if (withFinders) finders.emplace_back();
      }
    }
    if (slots.empty()) {
      LOG(ERROR) << " bad cimages......";
      return false;
    }
    return true;
  }

  void freeImages() {
    for (CIMAGE*& image : slots) {
      kelvoDestroyImage(image);
      image = nullptr;
    }
  }

  // Frees the slot images when one of them is not width x height.
  void fitSize(int width, int height, const TrailContainer& line) {
    bool differs = false;
    for (const CIMAGE* image : slots) {
      if (image != nullptr && (image->width != width || image->height != height)) differs = true;
    }
    if (!differs) return;
    freeImages();
    LOG(INFO) << "update erase image " << line.m_redrawWidth << "_" << line.m_redrawHeight;
  }

  // The slot's image, made (filled with 0) on first use; null without pixels.
  CIMAGE* slotImage(int slot, const char* name, int width, int height) {
    CIMAGE*& image = slots[static_cast<size_t>(slot)];
    if (image == nullptr) image = createImage(name, width, height, 1, 0);
    return hasPixels(image) ? image : nullptr;
  }
};

SlotCache& byteCache() {
  static SlotCache* cache = new SlotCache;
  return *cache;
}
SlotCache& bitCache() {
  static SlotCache* cache = new SlotCache;
  return *cache;
}
SlotCache& listCache() {
  static SlotCache* cache = new SlotCache;
  return *cache;
}

// ---- The image work of one stroke ----------------------------------------------

class EraseImages {
 public:
  virtual ~EraseImages() = default;
  // The calling worker's work image is there.
  virtual bool slotReady(int slot) = 0;
  // Whether a five-star mark's outline passes under the erase line.
  virtual bool fiveStarHit(const TrailContainer& s) const = 0;
  // False: the stroke is not under the erase line. True: it is cut, and
  // contours and hierarchy hold what remains of it, in page pixels.
  virtual bool remains(int slot, TrailContainer& s, Contours& contours, Hierarchy& hierarchy) = 0;
};

// One-byte images: the mask is 255 with the erase line's area 0, the work
// image holds the stroke (255) with its grown rectangle's corner at the origin.
class ByteImages : public EraseImages {
 public:
  ByteImages(SlotCache& cache, const char* name, const CIMAGE* mask, const cv::Rect& eraser, const cv::Rect& canvas)
      : cache_(cache), name_(name), mask_(mask), eraser_(eraser), canvas_(canvas) {}

  bool slotReady(int slot) override {
    return cache_.slotImage(slot, name_, mask_->width, mask_->height) != nullptr;
  }

  bool fiveStarHit(const TrailContainer& s) const override {
    if (s.m_contoursSrc.empty()) return false;
    return walkOutlineSegments(
        s, [](int&, int&) {},
        [&](int x, int y) {
          if (x < 0 || y < 0 || x >= mask_->width || y >= mask_->height) return false;
          if (mask_->p[static_cast<size_t>(y) * mask_->width + x] != 0) return false;
          LOG(INFO) << "find five star is erase" << y << "," << x;
          return true;
        });
  }

  bool remains(int slot, TrailContainer& s, Contours& contours, Hierarchy& hierarchy) override {
    CIMAGE* work = cache_.slots[static_cast<size_t>(slot)];
    cv::Rect r3;
    if (!grownTrailRect(s, r3)) return false;
    const cv::Rect workArea(0, 0, work->width, work->height);
    // The part of the eraser over the stroke that the work image can hold.
    const cv::Rect overlap = meet(meet(r3, eraser_), workArea + r3.tl());
    if (isEmpty(overlap)) return false;

    const cv::Rect v(0, 0, r3.width, r3.height);
    if (meet(v, canvas_) != v) {
      LOG_FIRST_N(ERROR, 1) << r3 << "-------------" << v;
    }
    const cv::Rect shown = meet(meet(v, canvas_), workArea);

    const int colour = s.penColor;
    s.penColor = 255;
    drawContoursOnCimage(work, s, false, 1, -r3.tl());
    s.penColor = colour;

    const cv::Rect d = overlap - r3.tl();
    const URegion from{overlap.x, overlap.y, overlap.width, overlap.height};
    const URegion to{d.x, d.y, d.width, d.height};
    bool changed = false;
    copyCimage(mask_, &from, work, &to, changed, 255);

    const cv::Rect search = meet(meet(biggerRect(shown, 15), canvas_), workArea);
    cv::Mat image = cimage2Mat(work);
    // Whatever the outline drew (it should lie within its rectangle).
    const cv::Rect drawn = meet(biggerRect(getContourRect(s) - r3.tl(), 2) | search, workArea);
    if (isEmpty(search)) {
      LOG_FIRST_N(ERROR, 1) << " trail.m_trailStatus=9999";
      if (!isEmpty(drawn)) image(drawn).setTo(0);
      return false;
    }
    cv::Mat roi = image(search);
    if (changed) {
      std::vector<std::vector<cv::Point>> found;
      cv::findContours(roi, found, hierarchy, cv::RETR_TREE, MY_CHOOSE_MODEL, r3.tl() + search.tl());
      contours = changeContourPointsType(found);
    }
    if (!isEmpty(drawn)) image(drawn).setTo(0);
    return changed;
  }

 private:
  SlotCache& cache_;
  const char* name_;
  const CIMAGE* mask_;
  cv::Rect eraser_;
  cv::Rect canvas_;
};

// Packed images: one page pixel is 4 x 4 bits, two pixels a byte of a row.
// Inside the inverted region of the mask a 1 bit keeps, a 0 bit erases.
class BitImages : public EraseImages {
 public:
  BitImages(SlotCache& cache, CIMAGE* mask, const cv::Rect& drawnBits, const cv::Rect& fiveStarRegion,
            const cv::Rect& eraser, const cv::Rect& page)
      : cache_(cache), mask_(mask), maskMat_(cimage2Mat(mask)), drawnBits_(drawnBits),
        fiveStarRegion_(fiveStarRegion), eraser_(eraser), page_(page), bytes_(0, 0, mask->width, mask->height) {}

  bool slotReady(int slot) override {
    return cache_.slotImage(slot, "eraseTrailBit", mask_->width, mask_->height) != nullptr;
  }

  bool fiveStarHit(const TrailContainer& s) const override {
    if (s.m_contoursSrc.empty()) return false;
    const cv::Rect& g = fiveStarRegion_;
    return walkOutlineSegments(
        s,
        [](int& x, int& y) {
          x /= 2;
          y *= 4;
        },
        [&](int c, int r) {
          const bool in = c >= 0 && r >= 0 && c < mask_->width && r < mask_->height;
          const unsigned char v = in ? mask_->p[static_cast<size_t>(r) * mask_->width + c] : 255;
          if (!(c >= g.x && c < g.x + g.width && r >= g.y && r < g.y + g.height && v != 255)) return false;
          LOG(INFO) << "find five star is erase" << r << "," << c;
          return true;
        });
  }

  bool remains(int slot, TrailContainer& s, Contours& contours, Hierarchy& hierarchy) override {
    CIMAGE* work = cache_.slots[static_cast<size_t>(slot)];
    cv::Rect r3;
    if (!grownTrailRect(s, r3)) return false;
    if (isEmpty(meet(meet(r3, page_), eraser_))) return false;

    const int colour = s.penColor;
    s.penColor = 255;
    cv::Rect touched(0, 0, 0, 0);
    cv::Mat image = cimage2Mat(work);
    draw4x4bitContoursOnCimage(image, s, touched, false, 1, cv::Point(0, 0));
    s.penColor = colour;

    const cv::Rect clear = meet(biggerRect(bitRenderRect2PixRenderRect(touched), 2), bytes_);
    const auto cleared = [&] {
      if (!isEmpty(clear)) image(clear).setTo(0);
    };
    const cv::Rect under = meet(touched, drawnBits_);
    if (isEmpty(under)) {
      cleared();
      return false;
    }
    const cv::Rect q = meet(biggerRect(bitRenderRect2PixRenderRect(under), 2), bytes_);
    if (isEmpty(q)) {
      LOG_FIRST_N(ERROR, 1) << " trail.m_trailStatus=9999";
      cleared();
      return false;
    }
    cv::Mat region = image(q);
    if (!bitWiseAnd(maskMat_(q), region)) {
      cleared();
      return false;
    }
    TrailContainer remaining;
    getTrailContoursByBit(image, cache_.finders[static_cast<size_t>(slot)], clear, remaining, false, cv::Point(0, 0),
                          true);
    if (DEBUG_ANTI_MODE && remaining.m_contoursSrc.empty() && cv::countNonZero(image) > 0) {
      uWriteImage("imageERROR.png", image, -1);
      uWriteImage("tmpMat2.png", cv::Mat(image(clear)), -1);
      LOG(ERROR) << "can not find bad" << "_____" << rectLogText(drawnBits_) << "_" << rectLogText(touched);
      s.showTrailContourPoints();
    }
    cleared();
    contours = std::move(remaining.m_contoursSrc);
    hierarchy = std::move(remaining.m_hierarchy);
    return true;
  }

 private:
  SlotCache& cache_;
  CIMAGE* mask_;
  cv::Mat maskMat_;
  cv::Rect drawnBits_;
  cv::Rect fiveStarRegion_;
  cv::Rect eraser_;
  cv::Rect page_;
  cv::Rect bytes_;
};

// ---- The per-stroke procedure ---------------------------------------------------

struct EraseCall {
  TrailContainer& line;
  omp_lock_t& lock;
  // Vector form: the protected kinds are skipped and pieces are recorded in
  // the stroke's m_linkedTrails.
  bool vectorForm;
};

bool isCandidate(const EraseCall& call, const TrailContainer& s) {
  return s.penColor != 255 && s.m_trailStatus >= 0 && s.layer == call.line.layer && s.penType != 4 &&
         !(call.vectorForm && isProtectedKind(s));
}

// The erase line lists a cut stroke as minus its number; INT_MIN has no
// negation an int holds, so a stroke of that (stored) number is left as it
// was rather than listed as something else.
bool listableAsCut(const TrailContainer& s) {
  if (s.m_trailNumInPage != INT32_MIN) return true;
  LOG(ERROR) << "erase: stroke number " << s.m_trailNumInPage << " cannot be listed as cut, stroke left as it was";
  return false;
}

void recordCut(EraseCall& call, int32_t number) {
  omp_set_lock(&call.lock);
  call.line.m_controlNums.push_back(-number);
  omp_unset_lock(&call.lock);
}

template <typename T>
void releaseStorage(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// split(stroke, template, group hierarchy, group contours) makes the pieces
// of one outer contour with everything nested in it.
template <typename Split>
void eraseStroke(EraseCall& call, EraseImages& images, TrailContainer& s, Split split) {
  if (call.vectorForm) s.m_linkedTrails.clear();
  if (!isCandidate(call, s) || !listableAsCut(s)) return;
  const int slot = omp_get_thread_num();
  if (!images.slotReady(slot)) {
    LOG(ERROR) << " fail to create image";
    return;
  }
  if (isFiveStar(s)) {
    if (images.fiveStarHit(s)) {
      s.m_trailStatus = kCutStatus;
      s.rrd.predictName = kErasedFiveStarName;
      recordCut(call, s.m_trailNumInPage);
    }
    return;
  }
  Contours contours;
  Hierarchy hierarchy;
  if (!images.remains(slot, s, contours, hierarchy)) return;
  if (contours.size() != hierarchy.size()) {
    LOG(ERROR) << "erase: " << contours.size() << " contours and " << hierarchy.size()
               << " hierarchy records, stroke " << s.m_trailNumInPage << " left as it was";
    return;
  }
  std::vector<int> outer;
  for (size_t i = 0; i < hierarchy.size(); ++i) {
    if (hierarchy[i][3] == -1) outer.push_back(static_cast<int>(i));
  }
  outer.push_back(static_cast<int>(hierarchy.size()));

  TrailContainer piece = s;
  piece.eraseLineTrailNum.push_back(call.line.m_trailNumInPage);
  releaseStorage(piece.m_points);
  releaseStorage(piece.pressures);
  releaseStorage(piece.angles);
  releaseStorage(piece.flagDraw);
  for (size_t g = 0; g + 1 < outer.size(); ++g) {
    const int a = outer[g];
    const int b = outer[g + 1];
    if (b - a < 1) continue;
    Contours group(contours.begin() + a, contours.begin() + b);
    Hierarchy groupHierarchy(hierarchy.begin() + a, hierarchy.begin() + b);
    for (cv::Vec4i& e : groupHierarchy) {
      for (int k = 0; k < 4; ++k) e[k] = e[k] - a >= 0 ? e[k] - a : -1;
    }
    split(s, piece, std::move(groupHierarchy), group);
  }
  s.m_trailStatus = kCutStatus;
  recordCut(call, s.m_trailNumInPage);
}

// Runs body(k) for k in 0..n-1 on the worker threads; an exception leaves
// that stroke as it was.
template <typename Body>
void forEachStroke(long n, int threads, Body body) {
#pragma omp parallel num_threads(threads)
  {
    TrailContainer ignored;
#pragma omp for schedule(static)
    for (long k = 0; k < n; ++k) {
      try {
        body(k, ignored);
      } catch (const std::exception& e) {
        LOG(ERROR) << "erase: stroke " << k << " left as it was: " << e.what();
      }
    }
  }
}

// ---- The vector form's protocol ----------------------------------------------------

enum class Entry { kErase, kGridLine, kRefused };

Entry checkEntry(const TrailContainer& line, const std::vector<TrailContainer>& trails) {
  if (trails.empty()) {
    LOG_FIRST_N(ERROR, 1) << "wrong trail list size " << trails.size();
    return Entry::kRefused;
  }
  if (line.penType == 3) return Entry::kGridLine;
  if (line.penColor != 255) {
    LOG_FIRST_N(ERROR, 3) << " wrong para to erase, trailsList.size() is " << trails.size()
                          << " trailsList.back().penColor " << trails.back().penColor;
    return Entry::kRefused;
  }
  return Entry::kErase;
}

// The grid-line path: the strokes the box selection takes are deleted.
bool eraseByGridLine(TrailContainer& line, std::vector<TrailContainer>& trails) {
  LOG(INFO) << "USING GRID LINE TO ERASE";
  std::vector<TrailContainer> notSelected;
  findTrailsContourInBox(trails, line, 0.85, notSelected, false, 0, false, true);
  for (TrailContainer& s : trails) {
    if (s.m_trailStatus == 1) s.m_trailStatus = -1;
  }
  return true;
}

void dropOutline(TrailContainer& line) {
  releaseStorage(line.m_contoursSrc);
  releaseStorage(line.m_hierarchy);
}

double msSince(double start) { return (omp_get_wtime() - start) * 1000.0; }

TrailContainer& deref(TrailContainer& t) { return t; }
const TrailContainer& deref(const TrailContainer& t) { return t; }
TrailContainer& deref(std::list<TrailContainer>::iterator it) { return *it; }

// What a cut changes on the strokes it meets, so that a cut whose pieces
// find no numbers can be taken back: their statuses and the erase line's
// list.
struct CutRecord {
  std::vector<int> statuses;
  std::vector<int32_t> listed;
};

template <typename Strokes>
CutRecord recordBeforeCut(const Strokes& strokes, const TrailContainer& line) {
  CutRecord record;
  record.statuses.reserve(strokes.size());
  for (const auto& s : strokes) record.statuses.push_back(deref(s).m_trailStatus);
  record.listed = line.m_controlNums;
  return record;
}

// Puts the strokes back as they were before the cut.
template <typename Strokes>
void takeBackCut(Strokes& strokes, TrailContainer& line, const CutRecord& record) {
  size_t k = 0;
  for (auto& s : strokes) {
    TrailContainer& t = deref(s);
    t.m_trailStatus = record.statuses[k++];
    if (t.rrd.predictName == kErasedFiveStarName) t.rrd.predictName = kFiveStarName;
    t.m_linkedTrails.clear();
  }
  line.m_controlNums = record.listed;
}

// Whether `pieces` numbers after `last` stay within the int limit; else the
// refusal is logged.
bool piecesFitNumbers(size_t pieces, int64_t last) {
  if (pieces == 0 || (last < INT_MAX && pieces <= static_cast<uint64_t>(INT_MAX - last))) return true;
  LOG(ERROR) << "erase: no stroke numbers left above " << last << " for " << pieces << " pieces, nothing erased";
  return false;
}

// Cuts every stroke, assembles the rebuilt vector: each stroke followed by
// its pieces, numbered from one past the largest number. A cut whose pieces
// would be numbered past the int limit is taken back: false, nothing erased.
bool eraseVector(TrailContainer& line, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                 int threadNum, EraseImages& images, double start, bool byteLogs,
                 std::unique_ptr<CIMAGE, CImageDeleter>& mask) {
  omp_lock_t lock;
  omp_init_lock(&lock);
  const size_t n = trails.size();
  const int next = genUniqueTrailNumInThisPage(trails);
  const CutRecord before = recordBeforeCut(trails, line);
  std::list<TrailContainer> pieces;
  EraseCall call{line, lock, true};
  forEachStroke(static_cast<long>(n), clampThreads(threadNum), [&](long k, TrailContainer& ignored) {
    eraseStroke(call, images, trails[static_cast<size_t>(k)],
                [&](TrailContainer& s, TrailContainer& piece, Hierarchy h, Contours& c) {
                  SplitContours(ignored, s, piece, std::move(h), c, lock, pieces);
                });
  });
  omp_destroy_lock(&lock);
  dropOutline(line);
  mask.reset();
  LOG(INFO) << "erasa  time is " << msSince(start);
  if (!piecesFitNumbers(pieces.size(), next > 0 ? next - 1 : int64_t{INT_MAX})) {
    takeBackCut(trails, line, before);
    if (trails.back().m_trailNumInPage == line.m_trailNumInPage) trails.back().m_controlNums = line.m_controlNums;
    return false;
  }

  std::vector<TrailContainer> rebuilt;
  rebuilt.reserve(n + pieces.size());
  if (byteLogs) {
    LOG(INFO) << "src size is " << n << " generate size is  " << pieces.size() << "<dst.size()" << rebuilt.size();
  } else {
    LOG(INFO) << "src size is " << n << " generate size is  " << pieces.size();
  }
  // Checked above: every piece's number fits.
  int64_t number = next;
  for (TrailContainer& s : trails) {
    if (s.rrd.predictName == kErasedFiveStarName) {
      s.rrd.predictName = kFiveStarName;
      fiveStarIndexes.push_back(static_cast<int>(rebuilt.size()));
      LOG(INFO) << "erased five star index is " << rebuilt.size();
    }
    std::vector<TrailContainer*> split;
    split.swap(s.m_linkedTrails);
    rebuilt.push_back(std::move(s));
    for (TrailContainer* piece : split) {
      rebuilt.push_back(std::move(*piece));
      rebuilt.back().m_linkedTrails.clear();
      rebuilt.back().m_trailNumInPage = static_cast<int32_t>(number);
      line.m_controlNums.push_back(static_cast<int32_t>(number));
      ++number;
    }
  }
  if (rebuilt.empty() || rebuilt.back().m_trailNumInPage != line.m_trailNumInPage) {
    LOG(ERROR) << "erase line is not in trailList";
  } else {
    rebuilt.back().m_controlNums = line.m_controlNums;
  }
  trails.swap(rebuilt);
  LOG(INFO) << "dst size is " << rebuilt.size() << "  trailsList" << trails.size() << " end num" << " elementSize"
            << n << "add rank time is is " << msSince(start);
  return true;
}

// The page size of the erase line and the byte canvas.
cv::Rect byteCanvas(const TrailContainer& line) {
  return cv::Rect(0, 0, std::max(SCREEN_WIDTH, line.m_redrawWidth), std::max(SCREEN_HEIGHT, line.m_redrawHeight));
}

}  // namespace

bool eraseTrailByte(TrailContainer& line, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                    std::vector<TrailContainer>&, int threadNum) {
  const double start = omp_get_wtime();
  const Entry entry = checkEntry(line, trails);
  if (entry == Entry::kRefused || !eraserPageSizeHeld(line)) return false;
  if (entry == Entry::kGridLine) return eraseByGridLine(line, trails);
  std::unique_ptr<CIMAGE, CImageDeleter> mask(
      createImage("eraseTrailByte", line.m_redrawWidth, line.m_redrawHeight, 1, 255));
  if (!hasPixels(mask.get())) {
    LOG(ERROR) << " fail to create image";
    return false;
  }
  drawContoursOnCimage(mask.get(), line, true, 1, cv::Point(0, 0));
  const cv::Rect canvas = byteCanvas(line);
  // Every region stays on the mask and the work images, which may be
  // smaller than the canvas.
  const cv::Rect eraser = meet(eraserRect(line, canvas), cv::Rect(0, 0, mask->width, mask->height));

  SlotCache& cache = byteCache();
  std::lock_guard<std::mutex> hold(cache.mutex);
  if (!cache.ensureSlots(false)) return false;
  cache.fitSize(mask->width, mask->height, line);
  ByteImages images(cache, "eraseTrailByte", mask.get(), eraser, canvas);
  return eraseVector(line, trails, fiveStarIndexes, threadNum, images, start, true, mask);
}

bool eraseTrailBit(TrailContainer& line, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                   std::vector<TrailContainer>&, int threadNum) {
  const double start = omp_get_wtime();
  const Entry entry = checkEntry(line, trails);
  if (entry == Entry::kRefused || !eraserPageSizeHeld(line)) return false;
  if (entry == Entry::kGridLine) return eraseByGridLine(line, trails);
  const int w = line.m_redrawWidth;
  const int h = line.m_redrawHeight;
  const int bitW = w / 2 + 16;
  const int64_t bitH = int64_t{4} * h + 16;
  std::unique_ptr<CIMAGE, CImageDeleter> mask;
  if (w > 0 && h > 0 && bitH <= INT32_MAX) mask.reset(createImage("eraseTrailBit", bitW, static_cast<int>(bitH), 1, 0));
  if (!hasPixels(mask.get())) {
    LOG(ERROR) << " fail to create image";
    return false;
  }
  cv::Rect drawn(0, 0, 0, 0);
  draw4x4bitContoursOnCimage(mask.get(), line, drawn, false, 1, cv::Point(0, 0));
  if (isEmpty(drawn)) {
    LOG_FIRST_N(ERROR, 3) << "empty";
    return false;
  }
  const cv::Rect bytes(0, 0, mask->width, mask->height);
  const cv::Rect canvas(0, 0, std::max(bitW, w), std::max(static_cast<int>(bitH), h));
  const cv::Rect region = meet(biggerRect(bitRenderRect2PixRenderRect(drawn), 10), bytes);
  const WideRect lr = trailRect(line);
  LOG(INFO) << "bit cvt byte rect " << rectLogText(region) << "rrd  rect"
            << rectLogText(cv::Rect(line.rrd.upLeftPointX, line.rrd.upLeftPointY, static_cast<int>(lr.x1 - lr.x0),
                                    static_cast<int>(lr.y1 - lr.y0)))
            << "screenRect " << rectLogText(canvas);
  if (isEmpty(region)) {
    LOG(ERROR) << "imageTmpErase" << "[" << mask->width << " x " << mask->height << "]" << "_" << rectLogText(drawn);
    return false;
  }
  const cv::Rect page(0, 0, w, h);
  const cv::Rect eraser = eraserRect(line, page);
  cv::Mat maskMat = cimage2Mat(mask.get());
  const cv::Rect lineBytes = pixAntiRect2PixRenderRect(eraserRect(line, canvas));
  cv::Rect fiveStarRegion = region;
  if (!isEmpty(lineBytes) && (region | lineBytes) != region) {
    cv::bitwise_not(maskMat, maskMat);
    fiveStarRegion = bytes;
  } else {
    cv::Mat inside = maskMat(region);
    cv::bitwise_not(inside, inside);
  }

  SlotCache& cache = bitCache();
  std::lock_guard<std::mutex> hold(cache.mutex);
  if (!cache.ensureSlots(true)) return false;
  cache.fitSize(mask->width, mask->height, line);
  BitImages images(cache, mask.get(), drawn, fiveStarRegion, eraser, page);
  return eraseVector(line, trails, fiveStarIndexes, threadNum, images, start, false, mask);
}

bool eraseTrail(TrailContainer& line, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                std::vector<TrailContainer>& unused, int threadNum) {
  if (line.m_drawVersion == 3) {
    eraseTrailBit(line, trails, fiveStarIndexes, unused, threadNum);
  } else {
    eraseTrailByte(line, trails, fiveStarIndexes, unused, threadNum);
  }
  return true;
}

bool eraseTrail(TrailContainer& line, std::list<TrailContainer>& trails, int& counter,
                std::list<TrailContainer>::iterator first, std::list<TrailContainer>::iterator last,
                std::vector<int>&, std::vector<TrailContainer>&, int threadNum) {
  if (trails.empty()) {
    LOG_FIRST_N(ERROR, 1) << "wrong trail list size " << trails.size();
    return false;
  }
  const cv::Rect canvas = byteCanvas(line);
  if (line.penType == 3) {
    LOG_FIRST_N(ERROR, 1) << "no use USING GRID LINE TO ERASE";
    return true;
  }
  if (line.penColor != 255) {
    LOG_FIRST_N(ERROR, 1) << " wrong para to erase, trails.size() is " << trails.size()
                          << " trailsList.back().penColor " << trails.back().penColor;
    return false;
  }
  if (!eraserPageSizeHeld(line)) return false;
  SlotCache& cache = listCache();
  std::lock_guard<std::mutex> hold(cache.mutex);
  // The mask and the work images follow the erase line's page size.
  if (cache.mask != nullptr &&
      (cache.mask->width != line.m_redrawWidth || cache.mask->height != line.m_redrawHeight)) {
    kelvoDestroyImage(cache.mask);
    cache.mask = nullptr;
  }
  if (cache.mask == nullptr) cache.mask = createImage("eraseTrail", line.m_redrawWidth, line.m_redrawHeight, 1, 255);
  if (!hasPixels(cache.mask)) {
    LOG(ERROR) << " fail to create image";
    kelvoDestroyImage(cache.mask);
    cache.mask = nullptr;
    return false;
  }
  setCimageValue(cache.mask, 255);
  drawContoursOnCimage(cache.mask, line, true, 1, cv::Point(0, 0));
  if (!cache.ensureSlots(false)) return false;
  cache.fitSize(cache.mask->width, cache.mask->height, line);

  std::vector<std::list<TrailContainer>::iterator> range;
  for (auto it = first; it != trails.end(); ++it) {
    range.push_back(it);
    if (it == last) break;
  }
  const cv::Rect eraser = meet(eraserRect(line, canvas), cv::Rect(0, 0, cache.mask->width, cache.mask->height));
  ByteImages images(cache, "eraseTrail", cache.mask, eraser, canvas);
  omp_lock_t lock;
  omp_init_lock(&lock);
  EraseCall call{line, lock, false};
  const CutRecord before = recordBeforeCut(range, line);
  forEachStroke(static_cast<long>(range.size()), clampThreads(threadNum), [&](long k, TrailContainer& ignored) {
    TrailContainer& s = *range[static_cast<size_t>(k)];
    eraseStroke(call, images, s, [&](TrailContainer& source, TrailContainer& piece, Hierarchy h, Contours& c) {
      SplitContours(trails, range, static_cast<int>(k), ignored, source, piece, std::move(h), c, lock);
    });
  });
  omp_destroy_lock(&lock);
  dropOutline(line);

  size_t pieces = 0;
  for (const TrailContainer& s : trails) pieces += s.m_trailNumInPage == kListPieceNumber ? 1 : 0;
  if (!piecesFitNumbers(pieces, counter)) {
    trails.remove_if([](const TrailContainer& s) { return s.m_trailNumInPage == kListPieceNumber; });
    takeBackCut(range, line, before);
    return false;
  }

  for (TrailContainer& s : trails) {
    // An erased five-star mark keeps its kind.
    if (s.rrd.predictName == kErasedFiveStarName) s.rrd.predictName = kFiveStarName;
    if (s.m_trailNumInPage != kListPieceNumber) continue;
    s.m_trailNumInPage = ++counter;
    line.m_controlNums.push_back(counter);
  }
  if (trails.back().m_trailNumInPage == line.m_trailNumInPage) {
    if (&trails.back() != &line) trails.back().m_controlNums = line.m_controlNums;
  } else {
    LOG_FIRST_N(ERROR, 1) << "erase line is not in trailList";
  }
  return true;
}

void releaseEraseTrailBigImageFindByBit() {
  {
    SlotCache& cache = bitCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    cache.freeImages();
    for (cv::FIND_C_COMMEN_PARA& finder : cache.finders) {
      finder.labelView.release();
      finder.imageContoursSet1.release();
    }
  }
  for (SlotCache* cache : {&byteCache(), &listCache()}) {
    std::lock_guard<std::mutex> hold(cache->mutex);
    cache->freeImages();
    kelvoDestroyImage(cache->mask);
    cache->mask = nullptr;
  }
}

bool setAppIsOnStop(bool stop) { return stop; }

bool bitWiseAnd(const cv::Mat& a, cv::Mat& b) {
  if (a.rows != b.rows || a.cols != b.cols || a.data == nullptr || a.empty() || a.type() != CV_8UC1 ||
      b.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 3) << "bad size" << "[" << a.cols << " x " << a.rows << "]" << "---" << "[" << b.cols << " x "
                          << b.rows << "]";
    return false;
  }
  bool changed = false;
  const int cols = a.cols;
  const int blocks = cols / 16 * 16;
  for (int y = 0; y < a.rows; ++y) {
    const unsigned char* s = a.ptr<unsigned char>(y);
    unsigned char* d = b.ptr<unsigned char>(y);
    for (int x = 0; x < blocks; x += 16) {
      unsigned char diff = 0;
      for (int k = 0; k < 16; ++k) {
        const unsigned char v = static_cast<unsigned char>(s[x + k] & d[x + k]);
        diff |= static_cast<unsigned char>(v ^ d[x + k]);
        d[x + k] = v;
      }
      changed = changed || diff != 0;
    }
    for (int x = blocks; x < cols; ++x) {
      const unsigned char v = static_cast<unsigned char>(s[x] & d[x]);
      changed = changed || v != d[x];
      d[x] = v;
    }
  }
  return changed;
}
