#include "draw_line/drawpara.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/ulog.h"

// The one definition of the smallest stamping step, for the stroke library
// and the note engine alike (the engine declares it and logs it at its log
// set-up). Its value is 1: every collected dot is stamped. That is the step
// the device's strokes were drawn with (the engine's definition of 1 served
// both libraries there), so stored outlines and redrawn pages look as they
// did, and a thin pen's discs (4 sub-pixels and up) never leave gaps.
int MIN_STEP_DRAW = 1;
int MAX_STEP_DRAW = 15;
int MY_CHOOSE_MODEL = 2;
int controlMinWidth = 4;
bool DEBUG_ANTI_MODE = false;

std::vector<cv::Mat> g_circlesMatVector[CIRCLE_MASK_PHASES];
std::vector<cv::Point> g_circlesMatOffsetPointsVector[CIRCLE_MASK_PHASES];

namespace {
const cv::Point kUnbuilt(9999, 9999);
constexpr int kWorkSize = 952;
}  // namespace

void set_DEBUG_ANTI_MODE(bool on) { DEBUG_ANTI_MODE = on; }

DRAW_PARA::DRAW_PARA() {
  std::fill(pointsBetween2Points, pointsBetween2Points + maxPointSizeBetween2Points, kelvoPoint{});
  // The generations trace one stroke after another with this record.
  findContourPara.retainLabelStore = true;
  dotPoints.reserve(DOT_LIST_CAPACITY);
  dotWidths.reserve(DOT_LIST_CAPACITY);
}

DRAW_PARA::~DRAW_PARA() = default;

void swap(DRAW_PARA& a, DRAW_PARA& b) {
  std::swap(a.image2drawUsingCon, b.image2drawUsingCon);
  std::swap(a.imageForGetSingleTrailC, b.imageForGetSingleTrailC);
  std::swap(a.strokeInk, b.strokeInk);
  std::swap(a.singleTrailInk, b.singleTrailInk);
  std::swap(a.singleTrailInkImage, b.singleTrailInkImage);
  std::swap(a.maskRecordingMat, b.maskRecordingMat);
  std::swap(a.maskALL, b.maskALL);
  std::swap_ranges(a.pointsBetween2Points, a.pointsBetween2Points + maxPointSizeBetween2Points,
                   b.pointsBetween2Points);
  cv::swap(a.findContourPara, b.findContourPara);
  std::swap(a.mapEachTrailToDst, b.mapEachTrailToDst);
  std::swap(a.recomputeContours, b.recomputeContours);
  a.dirtyRects.swap(b.dirtyRects);
  a.preWriteVector.swap(b.preWriteVector);
  a.dotPoints.swap(b.dotPoints);
  a.dotWidths.swap(b.dotWidths);
  a.segmentLinePoints.swap(b.segmentLinePoints);
  std::swap(a.sparseConDistance, b.sparseConDistance);
  std::swap(a.sparseConFlag, b.sparseConFlag);
  std::swap(a.maxDotWidth, b.maxDotWidth);
  std::swap(a.isLastSegment, b.isLastSegment);
  a.circleRuns.swap(b.circleRuns);
  std::swap(a.stampUnion, b.stampUnion);
  a.stampCover.swap(b.stampCover);
  a.painterInkImage = b.painterInkImage = nullptr;
}

bool initCircleMem(DRAW_PARA& para) {
  std::lock_guard<std::mutex> lock(para.drawMutex);
  LOG(INFO) << "init mem circle";
  for (int p = 0; p < CIRCLE_MASK_PHASES; ++p) {
    g_circlesMatVector[p].reserve(g_circlesMatVector[p].size() + CIRCLE_MASK_WIDTHS);
    g_circlesMatOffsetPointsVector[p].reserve(g_circlesMatOffsetPointsVector[p].size() + CIRCLE_MASK_WIDTHS);
    g_circlesMatVector[p].resize(g_circlesMatVector[p].size() + CIRCLE_MASK_WIDTHS);
    g_circlesMatOffsetPointsVector[p].resize(g_circlesMatOffsetPointsVector[p].size() + CIRCLE_MASK_WIDTHS, kUnbuilt);
  }
  return true;
}

void getPartCircle(DRAW_PARA& para, int i) {
  std::lock_guard<std::mutex> lock(para.drawMutex);
  // Also nothing before the slots exist (initCircleMem not called).
  if (i < 0 || i > CIRCLE_MASK_MAX_DIAMETER || i >= static_cast<int>(g_circlesMatOffsetPointsVector[0].size()) ||
      g_circlesMatOffsetPointsVector[0][i] != kUnbuilt) {
    return;
  }
  static const cv::Mat master = initMats(CIRCLE_MASK_WIDTHS);
  int d = i < 3 ? 4 : i + 1;
  d = std::min(d, CIRCLE_MASK_MAX_DIAMETER);
  cv::Mat work = cv::Mat::zeros(kWorkSize, kWorkSize, CV_8UC1);
  cv::Mat resized;
  cv::resize(master, resized, cv::Size(d, d), 0, 0, cv::INTER_LINEAR);
  for (int p = 0; p < CIRCLE_MASK_PHASES; ++p) {
    cv::Point offset;
    g_circlesMatVector[p][i] = getCircle4x4bitMat(resized, work, d, offset, p, CIRCLE_MASK_MAX_DIAMETER);
    g_circlesMatOffsetPointsVector[p][i] = offset;
  }
}

cv::Mat initMats(int n) {
  cv::Mat disc = cv::Mat::zeros(n, n, CV_8UC1);
  cv::circle(disc, cv::Point(n / 2, n / 2), n / 2, cv::Scalar(255), -1, cv::LINE_8);
  return disc;
}

cv::Mat getCircle4x4bitMat(const cv::Mat& disc, cv::Mat& work, int size, cv::Point& offset, int p, int maxSize) {
  int e = std::min(std::max(size, 4), maxSize);
  const int l = e / 2;
  const int m = l - p < 1 ? 0 : (l - p + 7) / 8;
  const int t = m + (l + p) / 8 + 1;
  const int x0 = p + 8 * m - l;
  const int copyCols = std::min(e, disc.cols);
  const int copyRows = std::min(e, disc.rows);
  cv::Mat region = work(cv::Rect(0, 0, 8 * t, e));
  disc(cv::Rect(0, 0, copyCols, copyRows)).copyTo(region(cv::Rect(x0, 0, copyCols, copyRows)));
  cv::Mat mask = cv::Mat::zeros(e, ((t + 15) / 16) * 16, CV_8UC1);
  for (int r = 0; r < copyRows; ++r) {
    const uchar* src = region.ptr<uchar>(r);
    uchar* dst = mask.ptr<uchar>(r);
    for (int c = x0; c < x0 + copyCols; ++c) {
      if (src[c]) dst[c / 8] |= static_cast<uchar>(128 >> (c % 8));
    }
  }
  region.setTo(0);
  offset = cv::Point(-m, -(e / 2));
  return mask;
}
