// The real-time painter: a stroke fed one pen sample at a time becomes ink
// in a destination image. The painter keeps a packed 1-bit image at four
// times the destination's resolution (with a border of 32 byte columns and
// 128 rows), interpolates between samples, gives every point a width,
// stamps pre-shifted brush masks into the bit image, clears write-disabled
// parts and maps each sample's dirty rectangle into the destination. Pen
// types 3 and 4 draw straight into the destination.
//
// The sources are split so that a second library can build them with its
// own variants of the live-path functions: those are defined alone in
// src/draw_line/wpainter_live.cpp (drawPoint, getLinePointsAndWidth2draw,
// getCalligraphyDir, dotsAdd2bitImage, drawLineOnDstImageDirect,
// wd::drawTangentRectangle4x4bit, wd::tiltXY_to_azAlt, and the two hooks
// of the shared bodies, segmentWidthsStarting and stampWidthRecorded, the
// latter inline and empty in this library's own build), and the pressure
// table lookup getPressureMapWidth alone in linewidth_pressuremap.cpp;
// everything they call lives in wpainter.cpp (state, binding, bit-image
// stages, mapping) and wpainterwidth.cpp (the width models).
//
// One painter serves one thread at a time; it takes no lock of its own.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <opencv2/core.hpp>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "draw_line/brush.h"
#include "draw_line/drawline.h"

namespace wd {

// A queue that keeps at most `capacity` elements: a push into a full queue
// first drops the oldest one.
template <typename T>
class FixedSizeQueue {
 public:
  explicit FixedSizeQueue(int capacity = 3) : capacity_(capacity) {}
  FixedSizeQueue(const FixedSizeQueue& other) = default;
  FixedSizeQueue& operator=(const FixedSizeQueue& other) {
    if (this != &other) {
      FixedSizeQueue copy(other);
      std::swap(capacity_, copy.capacity_);
      std::swap(queue_, copy.queue_);
    }
    return *this;
  }

  void push(const T& value) {
    if (static_cast<int>(queue_.size()) == capacity_ && !queue_.empty()) queue_.pop();
    queue_.push(value);
  }
  // Empties the queue and releases its blocks.
  void clear() { std::queue<T, std::deque<T>>().swap(queue_); }

  int capacity() const { return capacity_; }
  size_t size() const { return queue_.size(); }
  bool empty() const { return queue_.empty(); }
  const T& front() const { return queue_.front(); }
  const T& back() const { return queue_.back(); }
  // The elements, oldest first.
  std::vector<T> elements() const {
    std::queue<T, std::deque<T>> copy = queue_;
    std::vector<T> out;
    while (!copy.empty()) {
      out.push_back(copy.front());
      copy.pop();
    }
    return out;
  }

 private:
  int capacity_;
  std::queue<T, std::deque<T>> queue_;
};

// One sample as the painter keeps it.
struct PainterSample {
  // Bit-image coordinates.
  cv::Point2f position{0.0f, 0.0f};
  int pressure = 0;
  int tiltX = 0;
  int tiltY = 0;
  int64_t timestamp = 0;
  // Smoothed movement direction, y pointing up.
  float dirX = 0.0f;
  float dirY = 0.0f;
};

// When set, drawing logs "DEBUG_PAINTER_ANTI_MODE" at the start of every stroke.
extern bool DEBUG_PAINTER_ANTI_MODE;
void set_DEBUG_PAINTER_ANTI_MODE(bool on);

class wPainter {
 public:
  wPainter();
  ~wPainter();
  wPainter(const wPainter&) = delete;
  wPainter& operator=(const wPainter&) = delete;

  // Installs the brush and takes its mask slots from the process-wide cache.
  void setBrush(MY_BRUSH brush);
  // Offset of the destination within the page, in destination pixels.
  void setDrawOffset(cv::Point offset);
  // Resets the per-stroke state; images, brush, write-disable lists and the
  // offset stay.
  void clearNotImagePara();
  // In live mode, puts back the backups taken for a repeated sample.
  void realTimeDrawRestoreSamePointDraw2ParaToOriginal();

  // ---- Binding and samples ----
  // Binds the destination (a header of dst) and sizes the bit image, the
  // write mask and the halftone patterns for it.
  void setImage2paint(cv::Mat& dst);
  // Write-disable list in destination pixels (angle 270 turns it first);
  // applied at the next stroke start.
  void updateDisableArea(const std::vector<FlagRect>& areas, int angle);
  // Draws one sample: point in bit pixels relative to the drawing offset.
  // Samples that are not finite, lie off the bit image or go back in time,
  // and destinations that are empty or not of the bound size, are refused
  // with a log line.
  void drawPoint(cv::Mat& dst, const cv::Point2f& point, int pressure, int tiltX, int tiltY, bool mapToDst, bool isLast,
                 bool lightHalftone, long time, bool isRepeat);
  // The moving-average rule: false when the sample is only collected.
  bool adjustSamplePoint(bool isLast, const cv::Point2f& in, cv::Point2f& out);
  // The body of drawPoint, shared by the painter builds; it calls
  // segmentWidthsStarting right before the width step of a segment.
  void drawSample(cv::Mat& dst, const cv::Point2f& point, int pressure, int tiltX, int tiltY, bool mapToDst, bool isLast,
                  bool lightHalftone, long time, bool isRepeat);
  void segmentWidthsStarting();
  // Mean width of the stroke along the brush; 0 while no width was counted.
  int getLineMeanWidth();

  // ---- Width pipeline ----
  std::vector<cv::Point2f> getPointsOf2Points(cv::Point2f& control);
  // The same points into `out`, whose storage is kept.
  void getPointsOf2Points(cv::Point2f& control, std::vector<cv::Point2f>& out);
  bool getLinePointsAndWidth2draw(cv::Mat& dst, std::vector<cv::Point2f>& run, bool isFirst);
  // The width step shared by the painter builds; it calls stampWidthRecorded
  // for every width it records (appended or replacing the last one).
  bool computeStampWidths(cv::Mat& dst, std::vector<cv::Point2f>& run, bool isFirst);
#ifdef INKNOTE_LIVE_PAINTER_VARIANT
  void stampWidthRecorded(float width);
#else
  // This library's live path records no widths (getLineMeanWidth stays 0):
  // the hook is empty and inline, so the width loops pay nothing for it.
  void stampWidthRecorded(float) {}
#endif
  float adjustLineWidthBySpeed(std::vector<cv::Point2f>& run);
  float adjustLineWidthByMoveDir(std::vector<cv::Point2f>& run, cv::Point2f& tiltDir);
  void adjustLineWidthByTiltAngle(float t);
  void adjustLineWidthChangeSmoothPara(int target, int points);
  void getCalligraphyDir(bool isFirst);
  // Parts of the width step shared with variants of it: the target width of
  // a run and the ramp from the last width to it.
  int plainPenWidth();
  void appendPlainRun(const std::vector<cv::Point2f>& run, int w);
  void rampWidths(const std::vector<cv::Point2f>& run, int w, int minClamp);
  int nibModelWidth(int pressure, int nib);
  // getCorvelX1000Width(0, pressure, nib), remembered for the last nib.
  int nibModelX1000(int pressure, int nib);
  int calligraphyWidth(const std::vector<cv::Point2f>& run, int w, int pressure, int nib, bool isFirst);

  // ---- Bit-image stages ----
  void getPartCircle(int w);
  cv::Mat getCircleBitMat(cv::Mat& mask, cv::Mat& work, int size, cv::Point& offset, int shift, int maxSize);
  void dotsAdd2bitImage(cv::Mat& bitImage);
  // Parts of the stamp step shared by the painter builds.
  void drawDebugDots();
  int stampDirtyMargin() const;
  // The bounding rectangle of m_linePoints as getPointsRect gives it, each
  // side rounded; empty for no points.
  cv::Rect linePointsRect() const;
  // The same rectangle and stampDirtyMargin's width when m_linePointsWalk
  // holds: from the first and last points and widths only.
  cv::Rect walkPointsRect() const;
  // That rectangle of a walk from a to b (integer points within 2^24).
  static cv::Rect walkRect(const cv::Point2f& a, const cv::Point2f& b);
  int walkDirtyMargin() const;
  // Stamps point i of m_linePoints; false (and a limited log) when its mask
  // would leave the bit image.
  bool stampPoint(cv::Mat& bitImage, size_t i);
  // The same for a point p of the given width.
  bool stampDisc(cv::Mat& bitImage, const cv::Point2f& p, float width);
  // Stamps every step-th point of m_linePoints (of m_segmentPoints with the
  // widths of m_widthRuns, when m_lineRuns holds): the bits, log lines and
  // ink box of stampPoint for each.
  void stampLinePoints(cv::Mat& bitImage, size_t step);
  // Sets the sample's and the stroke's dirty rectangles from a bounding
  // rectangle of the run (bit pixels) grown by r.
  void setDirtyRects(const cv::Rect& runRect, int r);
  void drawMarkLineEnd(cv::Mat bitImage, cv::Point point, int width, bool isLast);
  void updateBitImageByDisableArea(cv::Mat& bitImage);
  void getRenderBitImageDisableMask();
  // inked: as clearWithBand's (a box outside which the bit image holds no
  // set bit), for the clear after the mapping; null for none.
  void dirtyRectMap2dst(const char* name, cv::Mat& dst, cv::Rect rect, bool lightHalftone, bool flag,
                        cv::Rect* inked = nullptr);
  // The destination rectangle dirtyRectMap2dst writes for a bit-image
  // rectangle (byte columns, rows), clipped; empty when nothing is mapped.
  cv::Rect dirtyRectToDstRect(cv::Rect rect) const;
  bool drawLineOnDstImageDirect(cv::Mat& dst, std::vector<cv::Point2f>& run);
  bool drawDirectPens(cv::Mat& dst, std::vector<cv::Point2f>& run);
  void drawGridLine(cv::Mat& a, cv::Mat& b, cv::Mat& mask, cv::Point corner, int size);
  int changeCastFakeColor2realColor(bool light, int colour);
  int getColorBlendMode(int penType, int colour);
  void realTimeAnti(cv::Mat& ink, cv::Mat& dst, cv::Rect rect);

  // ---- Mapping of the bit image ----
  void resizeAndClear4X4bitImage1_4(const char* name, cv::Mat& render, cv::Rect& srcRect, cv::Mat& dst,
                                    cv::Rect dstRect, int colour, int penType, bool colorOn, bool clearOn,
                                    cv::Rect* inked = nullptr);
  void resize2AndClear4X4bitImage1_4(const char* name, cv::Mat& render, cv::Rect& srcRect, cv::Mat& dst1, cv::Mat& dst2,
                                     cv::Rect dstRect, int colour, int gray, int penType, bool colorOn, bool clearOn,
                                     cv::Rect* inked = nullptr);

  static constexpr int LINE_POINTS_CAPACITY = 22528;
  static constexpr int CIRCLE_WORK_SIZE = 952;

  bool m_debugDots = false;
  cv::Mat m_debugImage2drawDots;
  int m_debugDotCount = 0;
  MY_BRUSH m_curBrush;
  int m_widthStepDown = 3;
  int m_widthStepUp = 3;
  PointStateInfo m_pointStateInfo{};
  // Packed bit image with a border of m_marginBytes columns and m_marginRows rows.
  cv::Mat imageForGetSingleTrailC;
  // While on, gathers the box (bytes, rows) of every write of the stamping
  // and the marker caps into the bit image.
  struct InkSink {
    bool on = false;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    void add(const cv::Rect& r) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.width);
      y1 = std::max(y1, r.y + r.height);
    }
    cv::Rect box() const { return x0 < x1 && y0 < y1 ? cv::Rect(x0, y0, x1 - x0, y1 - y0) : cv::Rect(); }
  };
  InkSink m_inkSink;
  std::vector<cv::Point> m_antiPoints;
  int m_marginBytes = 32;
  int m_marginRows = 128;
  int m_bitImageCols = 0;
  int m_bitImageRows = 0;
  int m_coverThresholdDefault = 9;
  int m_coverThreshold = 9;
  int m_scale = 4;
  int m_sampleCount = 0;
  float m_widthSum = 0.0f;
  int m_widthCount = 0;
  cv::Rect m_strokeDirtyBitRect{0, 0, 0, 0};
  cv::Rect m_strokeDirtyRect{0, 0, 0, 0};
  cv::Rect m_sampleDirtyDstRect{0, 0, 0, 0};
  bool m_smooth = false;
  int m_smoothWindow = 1;
  bool m_smoothEnable = true;
  bool m_calliBaseSelect = true;
  double m_calliBaseAngle = 0.0;
  cv::Point2f m_nibDir{0.0f, 0.0f};
  int m_rotateAngle = 0;
  int m_lastRotateAngle = -1;
  bool m_dirFlipped = false;
  float m_speedDistance = 0.0f;
  float m_speedAlpha = 0.3f;
  int m_lineWidthBit = 5;
  int m_minWidth = 4;
  int m_calliMaxWidth = 5;
  int m_calliMinWidth = 5;
  std::vector<cv::Mat>* m_brushMats[BRUSH_MEM_CHOOSE::SHIFTS] = {};
  std::vector<cv::Point>* m_brushOffsets[BRUSH_MEM_CHOOSE::SHIFTS] = {};
  bool m_nearStart = true;
  bool m_liveMode = true;
  bool m_mapToDst = true;
  std::vector<cv::Point2f> m_linePoints;
  std::vector<float> m_lineWidths;
  // Where rampWidths lays out a run's widths before appending them.
  std::vector<float> m_rampScratch;
  cv::Mat m_brushMat;
  cv::Mat m_circleWorkMat;
  cv::Mat maskRecordingMat;
  cv::Rect m_dirtyRect{0, 0, 0, 0};
  cv::Mat m_image2draw;
  cv::Rect m_image2drawRect{0, 0, 0, 0};
  cv::Mat m_halftoneMask101;
  cv::Mat m_halftoneMask102;
  int m_walcomEmrType = 26;
  int m_penType = 0;
  int m_thickness = 0;
  int m_tmpLineWidth = 0;
  int m_penColor = 0;
  int m_sizeFactor = 1;
  float m_factorResize = 1.0f;
  std::vector<cv::Point2f> m_rawSamples;
  std::vector<cv::Point2f> m_samplePoints;
  int m_antiValue = 0;
  std::vector<FlagRect> m_writeDisableList;
  std::vector<FlagRect> m_newWriteDisableList;
  cv::Point m_drawOffset{0, 0};
  cv::Point m_bitOrigin{256, 128};
  PainterSample m_lastSample;
  PainterSample m_lastSampleBackup;
  PainterSample m_curSample;
  PointStateInfo m_pointStateInfoBackup{};
  std::vector<cv::Point2f> m_segmentPoints;
  // m_segmentPoints holds the integer walk of getLinePoints between ends
  // within 2^24 (no point equal to the one before), set by
  // getPointsOf2Points when it fills m_segmentPoints.
  bool m_segmentWalk = false;
  // m_linePoints and m_lineWidths hold exactly the walk of m_segmentPoints
  // and one width step over it (widths that only rise or only fall), so
  // their box and largest width lie at their ends; set by the width step of
  // this library's live path and taken by its stamping.
  bool m_linePointsWalk = false;
  // Asked for by this library's live path right before a segment's width
  // step: a width step over a walk of m_segmentPoints onto empty lists may
  // then keep the widths as runs instead of listing points and widths. The
  // step clears it.
  bool m_widthRunsWanted = false;
  // Set by such a step: m_linePoints and m_lineWidths are empty and stand
  // for m_segmentPoints with the widths of m_widthRuns (`count` points of
  // `width` each, in order), which rise only or fall only.
  bool m_lineRuns = false;
  struct WidthRun {
    size_t count;
    float width;
  };
  std::vector<WidthRun> m_widthRuns;
  FixedSizeQueue<cv::Point2f> m_dirQueue{3};
  FixedSizeQueue<cv::Point2f> m_dirQueueBackup{3};
  cv::Rect m_bitInnerRect{0, 0, 0, 0};
  cv::Scalar m_bitFill{0};
  cv::Scalar m_inkScalar{255, 255, 255, 255};
  int m_widthStepDownScaled = 3;
  int m_widthStepUpScaled = 3;
  int m_circleExtra = 1;
  int m_widthMargin = 3;
  int m_dashSpacing = 64;
  // What stampLinePoints knows of the mask of a bit shift and width: its
  // size and where it lands, its words (null: OR-ed as it is; the first one
  // goes wordAt bytes past the mask's first byte in the image), and the
  // points (x, y) whose mask lies inside the image: x - x0 < xs and
  // y - y0 < ys, in 32 bits with wrap-around. Held for one generation
  // (masks, image size, type and row step, and the brush cache's mask
  // epoch); `source` is the mask's data it was learnt from.
  // The mask's first byte lies maskAt bytes from the point's byte (x >> 3 of
  // row y), its first word wordsAt. `narrow`: box holds offset.x, offset.y,
  // offset.x + cols and offset.y + rows as 16-bit lanes, which hold every
  // corner of the mask's rectangle in the image too.
  struct StampMask {
    unsigned generation = 0;
    const uint8_t* source = nullptr;
    bool usable = false;
    const cv::Mat* mask = nullptr;
    int cols = 0, rows = 0;
    const uint64_t* words = nullptr;
    size_t wordRows = 0, wordAt = 0;
    ptrdiff_t maskAt = 0, wordsAt = 0;
    cv::Point offset;
    // The words' first row and byte from the point's row and byte.
    int wordRow = 0, wordByte = 0;
    uint32_t x0 = 0, xs = 0, y0 = 0, ys = 0;
    bool narrow = false;
    // `fast`: narrow and OR-ed as words. The rows past whole groups of four
    // (lead) come first; the groups start groupsAt bytes from the point's
    // byte, at groupWords.
    bool fast = false;
    size_t lead = 0, groups = 0;
    ptrdiff_t groupsAt = 0;
    const uint64_t* groupWords = nullptr;
    alignas(16) int16_t box[8] = {};
  };
  std::vector<StampMask> m_stamps;
  // For a width, in a generation: whether all eight shifts' masks are fast,
  // and the bounds (bit pixels) of the points at which every one of them
  // lies inside the image. pairs (when all): the words of two discs of the
  // width, the second within two bit pixels of the first, by the first's
  // shift and the second's place, learnt at first use; pairWords: their
  // words, in the order the pairs were learnt. A pair's record is small, two
  // to a cache line, and holds no storage of its own: a stroke meets many
  // widths and places, and what it reads of them should stay in the cache.
  struct alignas(32) PairWords {
    // 0: not learnt, 1: usable, 2: the two do not fit in a word a row.
    uint8_t state = 0;
    // The words laid out as a fast mask's: lead rows, then groups of eight
    // from groupsAt; the first word at wordsAt from the first point's byte.
    uint8_t lead = 0, groups = 0;
    int32_t wordsAt = 0, groupsAt = 0;
    // The first word's index in the width's pairWords.
    uint32_t words = 0;
    int16_t box[4] = {};
  };
  struct WidthReach {
    unsigned generation = 0;
    bool all = false;
    float x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    std::vector<PairWords> pairs;
    std::vector<uint64_t> pairWords;
  };
  std::vector<WidthReach> m_widthReach;
  unsigned m_stampGeneration = 0;
  // The brush cache's mask epoch the generation was started at.
  uint64_t m_stampMaskEpoch = 0;
  cv::Size m_stampImageSize;
  int m_stampImageType = -1;
  size_t m_stampImageStep = 0;
  // The brush cache's slot of m_brushMats (-1: none), and the mask vectors
  // it was found for.
  int m_brushSlot = -1;
  std::vector<cv::Mat>* m_brushSlotFor[BRUSH_MEM_CHOOSE::SHIFTS] = {};
  // The nib model's results by reading (0..4095) for m_nibMemoNib, INT_MIN
  // where not known yet, and the preset (offset, factor_X1000) the model
  // leaves stored, as it was after they were taken.
  std::vector<int> m_nibMemo;
  int m_nibMemoNib = 0;
  int m_nibMemoPreset[3] = {};

#ifdef INKNOTE_LIVE_PAINTER_VARIANT
  // The live-path painter library's additions, kept after every shared
  // member so that the shared members sit at the same offsets in both builds.
  void realTimeDrawBackUpSamePointDraw2Para();
  float calculateSmoothedSpeedFactor(const cv::Point2f& previous, const cv::Point2f& current);
  // Middle of the tilt's quadrant minus the tilt direction, radians.
  double calligraphyDirOffset = 0.0;
  // The last pen speeds, at most five.
  std::deque<float> speedWindow;
  float smoothedSpeedFactor = 1.0f;
#endif
};

// ---- Free helpers of the painter ----
// Integer points of the line, both ends included, as floats (cleared first);
// refused (empty, a log line) beyond 61440 points.
void getLinePoints(int x0, int y0, int x1, int y1, std::vector<cv::Point2f>& out);
void tiltXY_to_azAlt(double tiltX, double tiltY);
std::vector<cv::Point> energyMinimizingCurve(const std::vector<cv::Point>& points, float alpha, float beta, int count);
void setImageRectColor(cv::Mat& image, const cv::Rect& rect, cv::Scalar colour);
void updateImageBySizeIfChanged(const char* name, cv::Mat& image, int rows, int cols, cv::Scalar value);
void bitwiseOr(cv::Mat target, cv::Mat& source);
std::vector<FlagRect> mapRectToNbit(const std::vector<FlagRect>& areas, int n);
cv::Rect& rectStartToNFactor(cv::Rect& rect, int n);
cv::Rect rectMulN(cv::Rect& rect, float f);
cv::Rect bitRect2PixRect(const cv::Rect& rect);
int checkListSame(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b);
int checkWriteDisableListSame(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b);
void updateMask(cv::Mat& mask, const std::vector<FlagRect>& list, int difX, int difY, int scale);
void set4x4BitValue(cv::Mat& image, int x, int y, int colour);
// Flat cap of the marker pen into a packed image: the quadrilateral from
// the width across p1 toward p2 (exact: half the width long, else + 6.4).
void drawTangentRectangle4x4bit(cv::Mat& image, cv::Point p1, cv::Point p2, int width, int colour, bool exact);
void tangentRectangle4x4bit(cv::Mat& image, cv::Point p1, cv::Point p2, int width, int colour, bool exact);
int Numberof1(int value);
std::string base64Encode(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> base64Decode(const std::string& text);
cv::Mat compare2images(cv::Mat& a, cv::Mat& b, int k);

}  // namespace wd
