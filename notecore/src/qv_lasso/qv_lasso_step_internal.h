// Shared course of the lasso steps of the picture and shape units: the undo
// entry a step pushes, the page image record of the rectangle queries and
// the guard that keeps exceptions inside the library.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "tools/ulog.h"

namespace lasso_step {

// One undo entry pushed by a step. The undo list refuses images of another
// size than the screen page; only an entry that was really added is taken
// back when the step fails.
class UndoEntry {
 public:
  explicit UndoEntry(QvCommon* common) : common_(common) {}
  void push(CIMAGE* image) {
    const unsigned char* newest = common_->REFUNDLIST.empty() ? nullptr : common_->REFUNDLIST.back().data;
    common_->add_refund_list(image);
    pushed_ = !common_->REFUNDLIST.empty() && common_->REFUNDLIST.back().data != newest;
  }
  // Removes the entry (once) and gives false, the failed step's result.
  bool fail() {
    if (pushed_) common_->cancel_refund_list();
    pushed_ = false;
    return false;
  }

 private:
  QvCommon* common_;
  bool pushed_ = false;
};

// Header of the screen page of the context's rotation (no pixels).
inline CIMAGE page_header(const QvCommon* common, int machineType) {
  const CIMAGESIZE size = get_cimagesize(common->ROTATION_TYPE, convert_machine_type(machineType));
  CIMAGE header{};
  header.width = static_cast<int16_t>(size.width);
  header.height = static_cast<int16_t>(size.height);
  header.widthStep = size.width;
  header.p = nullptr;
  header.depth = 1;
  return header;
}

// Rounds each coordinate to the nearest integer, halves to even.
inline cv::Rect round_rect(const cv::Rect_<float>& r) {
  return cv::Rect(static_cast<int>(std::nearbyint(r.x)), static_cast<int>(std::nearbyint(r.y)),
                  static_cast<int>(std::nearbyint(r.width)), static_cast<int>(std::nearbyint(r.height)));
}

// "[w x h from (x, y)]".
inline std::string bracket(const cv::Rect& r) {
  return "[" + std::to_string(r.width) + " x " + std::to_string(r.height) + " from (" + std::to_string(r.x) + ", " +
         std::to_string(r.y) + ")]";
}

inline void log_region_counts(const QvCommon* common) {
  LOG(INFO) << "PAGETRAILS:" << common->PAGETRAILS.size() << " OUTREGIONALTRAILS:" << common->OUTREGIONALTRAILS.size()
            << " REGIONALTRAILS:" << common->REGIONALTRAILS.size();
}

// Marks every page stroke named in `numbers` with `status`.
inline void mark_listed(std::vector<TrailContainer>& trails, const std::vector<int32_t>& numbers, int status) {
  const std::unordered_set<int32_t> listed(numbers.begin(), numbers.end());
  for (TrailContainer& t : trails) {
    if (listed.count(t.m_trailNumInPage) != 0) t.m_trailStatus = status;
  }
}

// Scales strokes made on the `source` page to the `device` page (sample
// points, outlines, shadow attributes) when the widths differ; false for a
// page size of no width, as an unknown rotation code gives.
bool scale_trails_to_page(std::vector<TrailContainer>& trails, const CIMAGESIZE& source, const CIMAGESIZE& device);
// The strokes, renumbered after the page's last as copies of code 97 of the
// request's step, become the floating region; the region's control stroke
// lists them, OUTREGIONALTRAILS is the page. False, nothing changed, when
// the page has no numbers left for them.
bool float_as_region(QvCommon* common, std::vector<TrailContainer>& trails, const LassoOperate& op,
                     int regionRotation);
// Starts the context's move object on the region.
bool begin_region_move(QvCommon* common, CIMAGE* image);

// Runs a step; an exception (OpenCV's among them) is logged and fails it,
// taking back the step's undo entry.
template <typename Step>
bool guarded(const char* name, UndoEntry& undo, Step step) {
  try {
    return step();
  } catch (const cv::Exception& e) {
    LOG(ERROR) << name << " OpenCV error: " << e.what();
  } catch (const std::exception& e) {
    LOG(ERROR) << name << " error: " << e.what();
  } catch (...) {
    LOG(ERROR) << name << " unknown error";
  }
  return undo.fail();
}

}  // namespace lasso_step
