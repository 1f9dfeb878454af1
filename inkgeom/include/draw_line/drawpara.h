// DRAW_PARA: the drawing context of the rasteriser. The note engine owns the
// instances (a global one and the page redraw's own) and lends them to the
// drawing calls under its redraw lock. A context is large (the segment point
// buffer alone is 240 KiB), so instances are long-lived.
//
// Beside the context: the process-wide caches of packed circle masks that the
// packed-bit generations stamp with, the functions that build them, and the
// global settings of the stroke library that the drawing code reads.
#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "draw_line/findContoursByBit.h"
#include "draw_line/renderimage.h"
#include "draw_line/wpainter.h"

// An allocator whose resize() leaves the new elements as the storage holds
// them: for lists of plain values that the caller writes in full right after
// growing them, so no element is written twice.
template <typename T>
struct UninitialisedGrowth : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedGrowth<U>;
  };
  UninitialisedGrowth() noexcept = default;
  template <typename U>
  UninitialisedGrowth(const UninitialisedGrowth<U>&) noexcept {}
  // Value-initialisation (resize's new elements): nothing is written.
  template <typename U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>,
                  "only plain values may be left unwritten");
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A list of plain values whose resize() leaves the new elements unwritten.
template <typename T>
using GrowList = std::vector<T, UninitialisedGrowth<T>>;

// Most points the segment drawers lay out between two samples.
constexpr int maxPointSizeBetween2Points = 61440;

// Phases (sub-pixel columns modulo 8) and width indexes of the circle-mask caches.
constexpr int CIRCLE_MASK_PHASES = 8;
constexpr int CIRCLE_MASK_WIDTHS = 873;

// What the stamping knows of one disc width: whether a disc adds no bit to
// the last disc stamped before it and the next one after it (the same width
// both), by the disc's phase and its offsets from them. Kept with the masks'
// data it was learnt from.
struct StampCover {
  // Offsets (sub-pixels) from the last stamped disc up to this far on either
  // axis, to the next disc one sub-pixel on either axis.
  static constexpr int LAST_REACH = 7;
  static constexpr int LAST_SPAN = 2 * LAST_REACH + 1;
  static constexpr int ENTRIES = CIRCLE_MASK_PHASES * LAST_SPAN * LAST_SPAN * 9;
  enum : uint8_t { UNKNOWN = 0, COVERED, ADDS };
  const unsigned char* sources[CIRCLE_MASK_PHASES] = {};
  std::vector<uint8_t> known;
  // Whether the masks of every phase are one disc: usable, one run a row,
  // and the same bits counted from the dot's sub-pixel column. Such a width
  // is stamped without looking its masks up a dot: per phase the mask's
  // byte offset from the dot and its width in bytes, for every phase the
  // row offset, the rows, and the runs of phase 0.
  bool shapeKnown = false;
  bool oneDisc = false;
  int offsetX[CIRCLE_MASK_PHASES] = {};
  int cols[CIRCLE_MASK_PHASES] = {};
  int offsetY = 0;
  int rows = 0;
  const PackedMaskRuns* runs = nullptr;
  // Whether a mask's first and last byte never move left as the dot moves
  // right, so that the leftmost and the rightmost dot give the masks' box.
  bool boxByEnds = false;
};

struct DRAW_PARA {
  // Capacity given to the two dot lists, so a stroke rarely regrows them.
  static constexpr size_t DOT_LIST_CAPACITY = 22528;

  DRAW_PARA();
  ~DRAW_PARA();
  DRAW_PARA(const DRAW_PARA&) = delete;
  DRAW_PARA& operator=(const DRAW_PARA&) = delete;

  // Packed work images (one bit per sub-pixel).
  cv::Mat image2drawUsingCon;
  cv::Mat imageForGetSingleTrailC;
  cv::Mat maskRecordingMat;
  cv::Mat maskALL;
  // Integer points between two samples, filled by the segment drawers.
  kelvoPoint pointsBetween2Points[maxPointSizeBetween2Points];
  // Reusable buffers of the packed-bit contour finder.
  cv::FIND_C_COMMEN_PARA findContourPara;
  // Map each stroke into the destination as soon as it is drawn.
  bool mapEachTrailToDst = true;
  // Trace a stroke's outline even when it already carries one.
  bool recomputeContours = false;
  // Render-image rectangles drawn since the last mapping.
  std::vector<cv::Rect> dirtyRects;
  // Serialises the building of the circle-mask caches.
  std::mutex drawMutex;
  // The write list the masks were last built from.
  std::vector<FlagRect> preWriteVector;
  // Dots collected for the stroke being drawn (sub-pixel centres), and their
  // diameters; a collector that grows them writes every new element.
  GrowList<kelvoPoint> dotPoints;
  GrowList<float> dotWidths;
  // Integer points of the current curve segment (2025-03 generation).
  std::vector<cv::Point> segmentLinePoints;
  // Outline thinning distance (0: none); callers set 0.2, or 0 for geometry strokes.
  float sparseConDistance = 0.0f;
  // Passed to the thinning with the distance; callers clear it.
  bool sparseConFlag = false;
  // Largest dot diameter collected for the current stroke.
  int maxDotWidth = 0;
  // Set before the segments near a curve's end (2025-03 generation).
  bool isLastSegment = false;
  // Box (bytes, bit rows) of what the segment collectors and the stamping
  // wrote into their target for the stroke being drawn.
  cv::Rect strokeInk;
  // Outside this box (bytes, bit rows) imageForGetSingleTrailC holds no set
  // bit while that image's pixels are singleTrailInkImage; clearing the image
  // after a stroke then leaves alone what is clear already.
  cv::Rect singleTrailInk;
  const unsigned char* singleTrailInkImage = nullptr;
  // Runs of the circle masks the stamping has used, by phase * 873 + width
  // (each remembers the mask it was taken from), and the union the stamping
  // writes them through.
  std::vector<PackedMaskRuns> circleRuns;
  PackedRunUnion stampUnion;
  // By disc width: which stamps add nothing to their neighbours'.
  std::vector<StampCover> stampCover;
  wd::wPainter painter;
  // Outside this box (bytes, bit rows) the painter's bit image holds no set
  // bit while that image's pixels are painterInkImage (null: not known). The
  // brush stamping, outline redraws into that image and the packed
  // generations' strokes through image2drawUsingCon (which may share its
  // pixels) widen it; the clears after mapping use it and empty it when they
  // cover it. Void while something draws (an exception may leave ink
  // anywhere).
  cv::Rect painterInk;
  const unsigned char* painterInkImage = nullptr;
};

// Exchanges everything but the mutexes and the painters (whose ink boxes
// both become unknown: the shared images change hands).
void swap(DRAW_PARA& a, DRAW_PARA& b);

// ---- Circle-mask caches --------------------------------------------------------
// Largest disc diameter a mask holds.
constexpr int CIRCLE_MASK_MAX_DIAMETER = 872;

// Slot (p, i): packed mask of a filled disc of diameter max(4, i + 1) (at most
// 872) whose centre falls on bit p of its byte column, and its top-left offset
// from the stamp centre (x in bytes, y in rows); (9999, 9999) until built.
extern std::vector<cv::Mat> g_circlesMatVector[CIRCLE_MASK_PHASES];
extern std::vector<cv::Point> g_circlesMatOffsetPointsVector[CIRCLE_MASK_PHASES];

// Gives every phase its 873 unbuilt slots; true.
bool initCircleMem(DRAW_PARA& para);
// Builds slot i of all phases; nothing for i outside 0..872 or a built slot.
void getPartCircle(DRAW_PARA& para, int i);
// n x n zero image with a filled disc of 255, centre (n/2, n/2), radius n/2.
cv::Mat initMats(int n);
// Packs the disc image for phase p into a mask (rows: the disc's size; bytes a
// row: a multiple of 16) and writes its offset. work: zero scratch image large
// enough for the disc, zero again on return.
cv::Mat getCircle4x4bitMat(const cv::Mat& disc, cv::Mat& work, int size, cv::Point& offset, int p, int maxSize);

// ---- Global settings read by the drawing code ------------------------------------
// Smallest and largest stamping steps of the packed-bit drivers (1 and 15).
// MIN_STEP_DRAW is defined here only; the note engine reads and logs this one.
extern int MIN_STEP_DRAW;
extern int MAX_STEP_DRAW;
// Contour approximation method of the contour tracers.
extern int MY_CHOOSE_MODEL;
// Width hold of the segment drawers.
extern int controlMinWidth;
// Debug checks of the packed-bit mapping.
extern bool DEBUG_ANTI_MODE;
void set_DEBUG_ANTI_MODE(bool on);
