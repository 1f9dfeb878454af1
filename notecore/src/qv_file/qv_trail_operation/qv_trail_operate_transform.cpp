// Strokes just taken in applied to the open page of the note context: ink
// is drawn, erasers erase strokes and shadow strokes, five-star marks and
// control strokes are filed. Every returned stroke gets one process-mode code.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

enum class Kind { TrailEraser, LineEraser, FiveStar, AreaEraser, Control, Ordinary };

Kind kindOf(const QvCommon& common, const TrailContainer& trail, const std::string& layerName) {
  if (trail.penType == 3) return Kind::TrailEraser;
  if (trail.penType != 9 && trail.penColor == 255) return Kind::LineEraser;
  if (trail.rrd.predictName == "fiveStarsSignal" && layerName == "MAINLAYER" && common.RECOGN_FIVESTAR_FLAG) {
    return Kind::FiveStar;
  }
  if (trail.penType == 9) return Kind::AreaEraser;
  if (trail.penType == 4) return Kind::Control;
  return Kind::Ordinary;
}

// Rectangle union where an empty rectangle (width or height below 1) gives way.
void mergeRect(cv::Rect& into, const cv::Rect& other) {
  if (other.width < 1 || other.height < 1) return;
  if (into.width < 1 || into.height < 1) {
    into = other;
    return;
  }
  into |= other;
}

cv::Rect recognitionRect(const TrailContainer& trail) {
  return cv::Rect(trail.rrd.upLeftPointX, trail.rrd.upLeftPointY,
                  trail.rrd.downRightPointX - trail.rrd.upLeftPointX + 1,
                  trail.rrd.downRightPointY - trail.rrd.upLeftPointY + 1);
}

// Position of the appended eraser (its number and step code) from the back.
size_t findAppended(const std::vector<TrailContainer>& trails, int number, int copy) {
  for (size_t i = trails.size(); i-- > 0;) {
    if (trails[i].m_trailNumInPage == number && trails[i].m_copy == copy) return i;
  }
  return trails.size();
}

// What the shadow step of one eraser found.
struct ShadowOutcome {
  size_t titles = 0;
  size_t links = 0;
  size_t textboxes = 0;
  size_t pictures = 0;
  bool touchedTextbox = false;
  bool deleted() const { return titles + links + textboxes > 0; }
};

class BatchState {
 public:
  BatchState(QvCommon* common, const std::string& path, int page, int machineType, int rotation)
      : common_(common), path_(path), page_(page), machineType_(machineType), rotation_(rotation) {}

  bool saveAtEnd = false;

  // The steps every eraser shares after its own erase: the refresh area, the
  // shadow strokes (main layer only) and the eraser's copy into the result.
  ShadowOutcome shadowStep(TrailContainer& eraser, size_t appended, int kind, bool refresh, size_t fiveStars,
                           std::vector<TrailContainer>& result) {
    std::vector<TrailContainer>& page = common_->PAGETRAILS;
    if (refresh && common_->REFRESH_INFO) {
      for (const TrailContainer& trail : page) {
        if (is_element_exists_int(page[appended].m_controlNums, trail.m_trailNumInPage)) {
          mergeRect(common_->REFRESH_RECT, recognitionRect(trail));
        }
      }
    }
    const size_t erased = page[appended].m_controlNums.size();
    ShadowOutcome outcome;
    if (eraser.layer == 0) {
      ERASER_DELETE_TYPE type;
      type.kind = kind;
      type.lock_note = true;
      ShadowEraseHits hits;
      qv_trail_operate().eraser_delete_shadow(common_, path_, page_, eraser, machineType_, rotation_,
                                              static_cast<int>(erased), type, hits);
      TrailContainer& copy = page[appended];
      hits.append_numbers(copy.m_controlNums);
      if (common_->REFRESH_INFO) {
        auto merge = [&](const ShadowRedoUndo& r) {
          mergeRect(common_->REFRESH_RECT, cv::Rect(r.x, r.y, r.width, r.height));
        };
        for (const auto& r : hits.titles) merge(r);
        for (const auto& r : hits.links) merge(r);
        for (const auto& r : hits.textboxes) merge(r);
        for (const auto& r : hits.bitmaps) merge(r);
      }
      outcome.titles = hits.titles.size();
      outcome.links = hits.links.size();
      outcome.textboxes = hits.textboxes.size();
      outcome.pictures = hits.bitmaps.size();
      outcome.touchedTextbox = hits.touchedTextbox;
      if (hits.deleted()) {
        common_->UNSAVED_STEPS += 1;
        saveAtEnd = true;
      }
    }
    result.push_back(page[appended]);
    LOG(INFO) << "erase normal:" << (erased - std::min(erased, fiveStars)) << " fivestar:" << fiveStars
              << " title:" << outcome.titles << " link:" << outcome.links << " textbox:" << outcome.textboxes
              << " page total:" << page.size();
    return outcome;
  }

  // Pushes an undo snapshot of the layer; remembers whether one was stored
  // (an image of the wrong size is refused), so that only that one is
  // dropped again.
  void pushSnapshot(CIMAGE* image) {
    const unsigned char* before = common_->REFUNDLIST.empty() ? nullptr : common_->REFUNDLIST.back().data;
    common_->add_refund_list(image);
    snapshotPushed_ = !common_->REFUNDLIST.empty() && common_->REFUNDLIST.back().data != before;
  }
  bool snapshotPushed() const { return snapshotPushed_; }

  // An eraser that changed nothing leaves no undo step and no page stroke.
  void dropEraser(size_t appended) {
    if (snapshotPushed_) common_->cancel_refund_list();
    snapshotPushed_ = false;
    std::vector<TrailContainer>& page = common_->PAGETRAILS;
    if (appended < page.size()) page.erase(page.begin() + static_cast<long>(appended));
  }

  void redraw(CIMAGE* image, const std::string& layerName) {
    redrawTrails(image, common_->PAGETRAILS, layerName, nullptr, cv::Point(0, 0), false, true);
  }

 private:
  QvCommon* common_;
  std::string path_;
  int page_;
  int machineType_;
  int rotation_;
  bool snapshotPushed_ = false;
};

}  // namespace

void qv_trail_operate::add_pagetrails(QvCommon* common, std::vector<TrailContainer> trails) {
  if (common == nullptr) return;
  common->PAGETRAILS.insert(common->PAGETRAILS.end(), trails.begin(), trails.end());
}

std::vector<TrailContainer> qv_trail_operate::transform_trails(QvCommon* common, std::vector<TrailContainer>& trails,
                                                               std::string layerName, std::vector<int>& codes,
                                                               std::string path, int pageNum, int machineType,
                                                               int rotation) {
  std::vector<TrailContainer> result;
  if (common == nullptr) return result;
  common->init_layer_cimage(layerName, machineType, rotation, false);
  std::vector<TrailContainer>& page = common->PAGETRAILS;
  BatchState batch(common, path, pageNum, machineType, rotation);
  const size_t firstCode = codes.size();

  for (size_t n = 0; n < trails.size(); ++n) {
    TrailContainer trail = trails[n];
    const bool negative = trail.m_thickness < 0;
    trail.m_thickness = std::abs(trail.m_thickness);
    const std::string ownLayer = convert_layer(trail.layer);
    CIMAGE* image = common->determine_cimage(ownLayer, MACHINETYPE, rotation);
    if (image == nullptr) {
      LOG(ERROR) << "transform_trails no layer image:" << ownLayer;
      continue;
    }
    int next = 0;
    if (!next_trailnuminpage(page, next)) {
      LOG(ERROR) << "transform_trails stroke not taken in, layer:" << ownLayer;
      continue;
    }
    std::vector<int> fiveStars;

    switch (kindOf(*common, trail, layerName)) {
      case Kind::TrailEraser: {
        batch.pushSnapshot(image);
        trail.preNum = -2;
        trail.m_copy = 601;
        trail.penColor = 255;
        trail.m_controlNums.clear();
        trail.m_trailNumInPage = next;
        page.push_back(trail);
        gridLineEraseTrailsAndSetTrailStatus(page, trail, fiveStars, 0.001, false, 1, false, common->REALTIMERECOGN);
        const size_t at = findAppended(page, next, 601);
        page[at].m_pointsAux = trail.m_pointsAux;
        const bool erased = !page[at].m_controlNums.empty();
        const ShadowOutcome shadow = batch.shadowStep(trail, at, 0, true, fiveStars.size(), result);
        if (!erased && !shadow.deleted()) {
          batch.dropEraser(at);
          codes.push_back(7);
        } else {
          codes.push_back(shadow.deleted() ? 5 : 6);
          batch.redraw(image, ownLayer);
        }
        break;
      }
      case Kind::LineEraser: {
        batch.pushSnapshot(image);
        trail.preNum = -1;
        const TrailContainer shadowCopy = trail;
        draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
        trail.m_trailNumInPage = next;
        trail.m_copy = 602;
        page.push_back(trail);
        trail.m_controlNums.clear();
        std::vector<TrailContainer> pieces;
        eraseTrail(trail, page, fiveStars, pieces, 3);
        releaseEraseTrailBigImageFindByBit();
        const size_t at = findAppended(page, next, 602);
        const bool erased = !page[at].m_controlNums.empty();
        TrailContainer eraser = shadowCopy;
        eraser.m_trailNumInPage = next;
        const ShadowOutcome shadow = batch.shadowStep(eraser, at, 1, false, fiveStars.size(), result);
        if (!erased && !shadow.deleted()) {
          unsigned char* pixels = image->p;
          if (!batch.snapshotPushed() ||
              !uncompress_data_by_rle(pixels, image->widthStep * image->height, common->REFUNDLIST.back().data,
                                      common->REFUNDLIST.back().length)) {
            LOG(ERROR) << "uncompress_data_by_rle error";
          }
          batch.dropEraser(at);
          if (!shadow.touchedTextbox) {
            codes.push_back(12);
            break;
          }
        }
        int code = 11;
        if (shadow.deleted() || shadow.touchedTextbox) {
          code = 8;
        } else if (!fiveStars.empty()) {
          code = 9;
        } else if (shadow.pictures > 0) {
          code = 10;
        }
        codes.push_back(code);
        if (code != 11) batch.redraw(image, ownLayer);
        break;
      }
      case Kind::AreaEraser: {
        batch.pushSnapshot(image);
        trail.preNum = -4;
        trail.m_copy = 603;
        trail.penType = 9;
        trail.m_controlNums.clear();
        trail.m_trailNumInPage = next;
        page.push_back(trail);
        rubberEraseTrailsAndSetTrailStatus(page, trail, fiveStars, 0.0, false, 1, false);
        const size_t at = findAppended(page, next, 603);
        const bool erased = !page[at].m_controlNums.empty();
        const ShadowOutcome shadow = batch.shadowStep(trail, at, 2, true, fiveStars.size(), result);
        if (!erased && !shadow.deleted()) {
          batch.dropEraser(at);
          codes.push_back(15);
        } else {
          codes.push_back(shadow.deleted() ? 13 : 14);
          batch.redraw(image, ownLayer);
        }
        break;
      }
      case Kind::FiveStar: {
        LOG(INFO) << "this is five star";
        batch.pushSnapshot(image);
        convert_trail_pencolor(trail);
        trail.disableAreaList.clear();
        trail.m_thickness = 100;
        draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
        trail.m_trailStatus = 0;
        trail.m_trailNumInPage = next;
        result.push_back(trail);
        page.push_back(trail);
        codes.push_back(0);
        break;
      }
      case Kind::Control: {
        trail.trailNum = 0;
        trail.preNum = -5;
        common->CONTROL_TRAIL = trail;
        // The lasso stroke a later begin2ShiftTrails selects with.
        common->LASSO_TRAIL = trail;
        trail.m_trailNumInPage = next;
        trail.m_copy = 604;
        page.push_back(trail);
        result.push_back(trail);
        codes.push_back(1);
        break;
      }
      case Kind::Ordinary: {
        convert_markpen_thickness(convert_trail_pencolor(convert_markpen_pencolor(convert_pencolor_255_to_254(trail))));
        if (n + 1 == trails.size() && is_geometrytrail(trail)) {
          LOG(INFO) << "IGNORE GEOMETRY TRAIL:" << trail.rrd.predictName;
          trail.m_trailNumInPage = next;
          result.push_back(trail);
          codes.push_back(0);
          common->GEOMETRY_TRAIL = trail;
          break;
        }
        batch.pushSnapshot(image);
        if (trail.rrd.predictName == "fiveStarsSignal") {
          LOG(INFO) << "five star to normal trail. RECOGN_FIVESTAR_FLAG:" << common->RECOGN_FIVESTAR_FLAG;
          LOG(INFO) << "process_trail points size:" << trail.m_points.size();
          trail.rrd.predictName = "others";
        }
        trail.m_trailNumInPage = next;
        if (trail.rrd.predictName.rfind("bracketSignal_page", 0) == 0) {
          TrailContainer drawn = trail;
          draw_line_hw(image, drawn, 0, nullptr, cv::Point(0, 0), false);
          result.push_back(trail);
          page.push_back(drawn);
        } else {
          draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
          result.push_back(trail);
          page.push_back(trail);
        }
        if (negative) LOG(INFO) << " eraser to normal trail. ";
        codes.push_back(negative ? 4 : 0);
        break;
      }
    }
  }

  const bool changed = std::any_of(codes.begin() + static_cast<long>(firstCode), codes.end(),
                                   [](int code) { return code != 7 && code != 12 && code != 15; });
  if (changed) common->clean_restore_list();
  if (batch.saveAtEnd) {
    // The page whose titles or links an eraser removed, saved under the
    // note's lock like every other save.
    FileLock note(path);
    if (!note.lock()) {
      LOG(ERROR) << "file_lock error";
    } else if (!QvfileChange().save_note_page(common, path, pageNum, "MAINLAYER", page, machineType, rotation,
                                              false)) {
      LOG(ERROR) << "save_note_page error";
    }
  }
  return result;
}

bool qv_trail_operate::get_bitmap(QvCommon* common, std::string path, int pageNum, std::string layerName,
                                  BitmapInfo info, TrailContainer& trail) {
  (void)path;
  (void)pageNum;
  if (common == nullptr) return false;
  trail.clean();
  trail.layer = convert_layer(layerName);
  int next = 0;
  if (!next_trailnuminpage(common->PAGETRAILS, next)) return false;
  generate_bitmap_trail(common, trail, info, false);
  CIMAGE* image = common->determine_cimage(layerName, MACHINETYPE, common->ROTATION_TYPE);
  if (image != nullptr) draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
  trail.m_trailNumInPage = next;
  common->PAGETRAILS.push_back(trail);
  return true;
}
