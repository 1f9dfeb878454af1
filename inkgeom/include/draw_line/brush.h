// Brushes of the real-time painter and the process-wide cache of their masks.
// A brush describes the mark stamped for every point: a round or
// rounded-rectangle cap, an aspect ratio, an angle and a corner radius, plus
// the switches of the width models. Building masks is costly, so one cache
// keeps, for up to 20 distinct brushes, the unshifted mask and the slots of
// 873 widths x 8 bit shifts of packed masks that the painter fills on demand,
// with each mask's rows as words beside it.
#pragma once

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TrailContainer;

namespace wd {

enum BRUSH_CAP_STYLE {
  CAP_ROUND = 0,
  CAP_ROUNDED_RECTANGLE = 1,
};

// "CAP_ROUND", "CAP_ROUNDED_RECTANGLE" or "UNKNOWN".
const char* brushCapName(int capStyle);

// Marks a packed-mask slot that is not built yet.
inline cv::Point unbuiltMaskOffset() { return cv::Point(9999, 9999); }

struct MY_BRUSH {
  std::string name = "toy";
  std::string extraName;
  cv::Mat mat;
  uint32_t version = 2025080801u;
  int capStyle = CAP_ROUND;
  float auxParam1 = 1.0f;
  // Nib angle in degrees.
  float angle = 0.0f;
  // angle reduced to 0..170 in steps of 10; 0 when ratio is exactly 1.
  float discretizeAngle = 0.0f;
  // Added to the calligraphy base angle, in radians.
  float nibAngleOffset = 0.0f;
  // Height of the mask relative to its width.
  float ratio = 1.0f;
  float cornerRadius = 5.0f;
  float nibModelOn = 0.0f;
  float tiltFactor = 0.0f;
  float moveDirFactor = 0.0f;
  float speedAdjustOn = 0.0f;
  int moveDirMode = 0;
  float auxParam2 = 1.0f;
  float speedSmoothOn = 1.0f;
  float auxParam3 = 0.2f;
  float auxParam4 = 1.0f;
  // Pens 14 and 15: thin-stroke width as a share of the full-pressure width.
  float thinStrokeRatio = 1.0f;

  MY_BRUSH();
  // From the stroke's brush block; pens 15 and 14 then take their presets.
  explicit MY_BRUSH(const TrailContainer& trail);

  // Sets discretizeAngle; the argument is not read.
  void getDiscretizeAngle(bool unused = false);
  // The cache key: cap, discretised angle, ratio and corner radius.
  std::string getBrushInfoString() const;
  // Presets of pen 14 and pen 15.
  void setCalligraphyPara();
  void setCalligraphy2Para();
};

// A packed mask as the painter ORs it: one 64-bit word a row, read from
// byte `byte` of the mask's row on, for the rows first .. first +
// words.size() - 1 (the rows between hold bits, or are zero words). OR-ing
// the words sets the bits of OR-ing the mask's whole 16-byte blocks of each
// row. `fits` is false when the set bits of the blocks reach over more than
// eight bytes (or the mask is not packed); such a mask is OR-ed as it is.
// Taken from a mask once and kept beside it: `source` is its data.
struct MaskWords {
  const uint8_t* source = nullptr;
  int maskRows = 0;
  int maskCols = 0;
  bool fits = false;
  int byte = 0;
  int first = 0;
  std::vector<uint64_t> words;
};
// The words of `mask`, or `words` itself when it was taken from that mask.
const MaskWords& maskWordsOf(MaskWords& words, const cv::Mat& mask);

class BRUSH_MEM_CHOOSE {
 public:
  static constexpr int MAX_BRUSHES = 20;
  static constexpr int SHIFTS = 8;

  // The process-wide instance, created on first use.
  static BRUSH_MEM_CHOOSE* getInstance();

  // Selects or creates the brush's slot; hands out its packed-mask and offset
  // vectors (one per bit shift) and its unshifted mask.
  void chooseBrushMem(MY_BRUSH& brush, std::vector<cv::Mat>* (&masks)[SHIFTS],
                      std::vector<cv::Point>* (&offsets)[SHIFTS], cv::Mat& originMask);
  // The slot whose packed-mask vectors (one per bit shift) `masks` are, as
  // chooseBrushMem hands them out; -1 for any others. The slot's word lists
  // are then sized for every width.
  int slotOf(std::vector<cv::Mat>* const (&masks)[SHIFTS]);
  // Fills a new slot with 873 unbuilt entries per shift; false beyond 20 slots.
  bool allocCurBrushMem(int slot);
  // The unshifted size x size mask of the brush (255 inside, 0 outside).
  cv::Mat getBrushMat(MY_BRUSH& brush, int size);
  // Whoever assigns packed masks or offsets of a slot (or sizes a slot)
  // calls masksChanged; what a painter learnt of the masks holds while the
  // epoch stays.
  void masksChanged() { epoch_.fetch_add(1, std::memory_order_relaxed); }
  uint64_t maskEpoch() const { return epoch_.load(std::memory_order_relaxed); }

  int maskSize = 873;
  int curIndex = 0;
  std::map<std::string, int> indexByKey;
  std::vector<cv::Mat> shiftedMasks[MAX_BRUSHES][SHIFTS];
  std::vector<cv::Mat> originMasks;
  std::vector<cv::Point> maskOffsets[MAX_BRUSHES][SHIFTS];
  // Beside each packed mask, its words (see maskWordsOf).
  std::vector<MaskWords> maskWords[MAX_BRUSHES][SHIFTS];
  int forcedCount = 0;
  std::mutex mutex;
  MY_BRUSH curBrush;

 private:
  BRUSH_MEM_CHOOSE() = default;
  // The key of the brush fields last asked for (getBrushInfoString of the
  // cap, discretised angle, ratio and corner radius): a stroke asks for the
  // brush of the one before it, and formatting the key costs more than the
  // lookup. The fields are compared bit for bit.
  struct KeyFields {
    int capStyle = 0;
    float discretizeAngle = 0, ratio = 0, cornerRadius = 0;
  };
  const std::string& keyOf(const MY_BRUSH& brush);
  std::atomic<uint64_t> epoch_{0};
  bool lastKeySet_ = false;
  KeyFields lastKeyFields_;
  std::string lastKey_;
};

// Closed outline of a rectangle with rounded corners: four arcs of segments + 1
// points each; empty for a negative segment count.
std::vector<cv::Point> roundedRectContour(const cv::Rect& r, int radius, int segments);
// Filled (thickness < 0) or outlined rounded rectangle; nothing for an empty image.
void drawRoundedRect(cv::Mat& img, const cv::Rect& r, const cv::Scalar& colour, int thickness, int radius,
                     int segments, int lineType, int shift);

}  // namespace wd
