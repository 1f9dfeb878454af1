// The fill pen on the open page: a tap erases the fill under the point
// (colour 255), gives it another colour, or fills the enclosed area around
// the point with a new fill stroke. The note context changes; the file gets
// it with the next save.
#include <opencv2/core.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "pennibrix_api_internal.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

constexpr int kEraseColour = 255;
constexpr int kFillPenType = 13;
constexpr int kStatusFillErased = -16;
constexpr int kStatusFillReplaced = -5;
constexpr int kControlDelete = 14;
constexpr int kControlModify = 1;
// Settings of the fill tool.
constexpr int kTolerance = 0;
constexpr int kDilateRadius = 2;
constexpr int kMinArea = 30;
constexpr int kSeedEdgeRadius = 3;

cv::Rect recognitionRect(const TrailContainer& t) {
  return cv::Rect(cv::Point(t.rrd.upLeftPointX, t.rrd.upLeftPointY),
                  cv::Point(t.rrd.downRightPointX + 1, t.rrd.downRightPointY + 1));
}

bool insideRecognitionRect(const TrailContainer& t, const cv::Point& p) {
  return p.x >= t.rrd.upLeftPointX && p.x <= t.rrd.downRightPointX && p.y >= t.rrd.upLeftPointY &&
         p.y <= t.rrd.downRightPointY;
}

// Whether the recognition rectangles overlap, corners included.
bool rectsOverlap(const TrailContainer& a, const TrailContainer& b) {
  return std::max(a.rrd.upLeftPointX, b.rrd.upLeftPointX) < std::min(a.rrd.downRightPointX, b.rrd.downRightPointX) + 1 &&
         std::max(a.rrd.upLeftPointY, b.rrd.upLeftPointY) < std::min(a.rrd.downRightPointY, b.rrd.downRightPointY) + 1;
}

// The topmost live ink stroke of the layer under the point; -1 for none.
int hitTrail(const std::vector<TrailContainer>& trails, int layer, const cv::Point& point) {
  for (int i = static_cast<int>(trails.size()) - 1; i >= 0; --i) {
    const TrailContainer& t = trails[static_cast<size_t>(i)];
    if (t.m_trailStatus < 0 || t.layer != layer || !is_write_trail(t)) continue;
    if (insideRecognitionRect(t, point) && judgePointIfInTrail(point, t)) return i;
  }
  return -1;
}

// Copies the rectangle of `source` into `target` after the checks of a
// local redraw; a failed check only logs.
void copyRect(const cv::Mat& source, cv::Mat& target, const TrailContainer& fill) {
  const cv::Rect r = recognitionRect(fill);
  if (source.empty() || target.empty() || fill.rrd.downRightPointX < fill.rrd.upLeftPointX ||
      fill.rrd.downRightPointY < fill.rrd.upLeftPointY) {
    LOG(ERROR) << "Invalid input parameters";
    return;
  }
  if (source.size() != target.size()) {
    LOG(ERROR) << "Mat sizes are different: "
               << "src " << source.cols << "x" << source.rows << " vs dst " << target.cols << "x" << target.rows;
    return;
  }
  if (source.type() != target.type()) {
    LOG(ERROR) << "Mat types are different: "
               << "src type=" << source.type() << " vs dst type=" << target.type();
    return;
  }
  const cv::Rect clipped = r & cv::Rect(0, 0, source.cols, source.rows);
  if (clipped.empty()) {
    LOG(ERROR) << "Rect is outside image bounds";
    return;
  }
  source(clipped).copyTo(target(clipped));
}

}  // namespace

bool PennibrixApi::generate_fill_trail(QvCommon* common, int page, std::string layer_name, cv::Point point,
                                       int fill_color) {
  qvapi::MemberLog log("generate_fill_trail");
  LOG(INFO) << " parameters page_num:" << page << " layer_name:" << layer_name << " point:"
            << "[" << point.x << ", " << point.y << "]"
            << " fill_color:" << fill_color;
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    log.noEnd();
    return false;
  }
  int layer = -1;
  CIMAGE* image = common->determine_cimage_and_seq(layer, layer_name);
  if (layer == -1 || image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "layer_name error";
    log.noEnd();
    return false;
  }
  // A gray value outside 0..255, or a tap off the layer, fills nothing.
  if (fill_color < 0 || fill_color > kEraseColour || point.x < 0 || point.y < 0 || point.x >= image->width ||
      point.y >= image->height) {
    LOG(INFO) << "invalid trail, no process";
    log.noEnd();
    return false;
  }
  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  const int hit = hitTrail(trails, layer, point);

  if (fill_color == kEraseColour) {
    if (hit < 0) {
      LOG(INFO) << "no existed fill pen or same color, no process";
      log.noEnd();
      return false;
    }
    TrailContainer& fill = trails[static_cast<size_t>(hit)];
    if (fill.penType != kFillPenType) {
      LOG(INFO) << "not fill pen, no process";
      log.noEnd();
      return false;
    }
    int control = 0;
    if (!next_trailnuminpage(trails, control)) {
      log.noEnd();
      return false;
    }
    fill.m_trailStatus = kStatusFillErased;
    const int erased = fill.m_trailNumInPage;
    common->add_refund_list(image);
    trails.push_back(generate_control_trail(control, kControlDelete, page, layer_name, {erased}));
    redrawTrails(image, trails, layer_name, nullptr, cv::Point(0, 0), false, true);
    common->UNSAVED_STEPS += 1;
    common->clean_restore_list();
    LOG(INFO) << "erase fill done, cost:" << log.elapsed();
    log.noEnd();
    return true;
  }

  TrailContainer fill;
  int replaced = -1;
  // The fill's number, and the control stroke's after it when a fill is replaced.
  int number = 0;
  if (hit >= 0) {
    TrailContainer& old = trails[static_cast<size_t>(hit)];
    if (old.penType != kFillPenType) {
      LOG(INFO) << "not fill pen, no process";
      log.noEnd();
      return false;
    }
    if (old.penColor == fill_color) {
      LOG(INFO) << "same color, no process";
      log.noEnd();
      return false;
    }
    if (!next_trailnuminpage(trails, number, 2)) {
      log.noEnd();
      return false;
    }
    old.m_trailStatus = kStatusFillReplaced;
    replaced = old.m_trailNumInPage;
    LOG(INFO) << "replace existing fill";
    fill = old;
    fill.penColor = fill_color;
    fill.m_trailStatus = 0;
  } else {
    LOG(INFO) << "create new fill";
    cv::Mat view(image->height, image->width, CV_8UC1, image->p, static_cast<size_t>(image->widthStep));
    fill = fillCurveAndGenTrail(view, point, fill_color, kTolerance, kDilateRadius, false, kMinArea, kSeedEdgeRadius);
    if (fill.m_trailStatus < 0) {
      LOG(INFO) << "invalid trail, no process";
      log.noEnd();
      return false;
    }
    if (!next_trailnuminpage(trails, number)) {
      log.noEnd();
      return false;
    }
    fill.pageNum = page;
    fill.layer = layer;
    fill.m_drawVersion = common->DRAWVERSION;
    fill.maxX = get_real_maxx_by_rotation(MACHINETYPE, common->ROTATION_TYPE);
    fill.maxY = get_real_maxy_by_rotation(MACHINETYPE, common->ROTATION_TYPE);
  }
  common->add_refund_list(image);
  fill.m_trailNumInPage = number;

  std::vector<TrailContainer> local;
  for (const TrailContainer& t : trails) {
    if (t.m_trailStatus >= 0 && t.layer == layer && rectsOverlap(t, fill)) local.push_back(t);
  }
  local.push_back(fill);
  CIMAGE* scratch = kelvoCreateImage(image->width, image->height, 1, 255);
  if (scratch == nullptr) {
    LOG(ERROR) << "kelvoCreateImage failed for size: " << image->width << "x" << image->height;
    log.noEnd();
    return false;
  }
  redrawTrails(scratch, local, layer_name, nullptr, cv::Point(0, 0), false, true);
  fill = local.back();
  {
    const cv::Mat source(scratch->height, scratch->width, CV_8UC1, scratch->p, static_cast<size_t>(scratch->widthStep));
    cv::Mat target(image->height, image->width, CV_8UC1, image->p, static_cast<size_t>(image->widthStep));
    copyRect(source, target, fill);
  }
  const int created = fill.m_trailNumInPage;
  trails.push_back(std::move(fill));
  common->UNSAVED_STEPS += 1;
  if (replaced >= 0) {
    trails.push_back(generate_control_trail(number + 1, kControlModify, page, layer_name, {replaced, created}));
  }
  common->clean_restore_list();
  free_cimage(scratch);
  return true;
}
