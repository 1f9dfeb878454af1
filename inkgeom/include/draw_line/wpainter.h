// The real-time painter's state: its images, its brush, the settings its
// caller gives before a stroke, the per-stroke state of the width ramp and
// the direction models, and the samples seen so far; and the bounded queue
// of movement directions. Drawing a sample uses this state (painter unit
// methods of the brush generation).
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <deque>
#include <queue>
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
};

}  // namespace wd
