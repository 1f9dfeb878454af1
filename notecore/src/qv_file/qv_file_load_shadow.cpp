// Shadow strokes by position: the title, link, picture or text box under a
// pressed point of the page being edited (selected for a move), the text box
// under a point, and the pen strokes of a stored title or link.
//
// Of the note context: LASSO_LAYER and LASSO_TRAIL are the current page's
// layer name and control stroke, LASSO_IN_TRAILS and LASSO_OUT_TRAILS the
// work lists, REGIONALLAYER, REGIONAL_LASSO_TRAIL, REGIONALTRAILS and
// OUTREGIONALTRAILS the lasso selection that the lasso operations work on.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/ulog.h"

namespace {

// Key of no hit; a hit's key must be strictly smaller to win.
const char* const NO_HIT_KEY = "9999999999999999";

// The right and bottom edges lie outside: a rectangle with x 10 and width 5 takes x from 10 to 14.
// A width or height of 0 cannot be hit.
bool hits(const cv::Rect& r, const cv::Point& p) {
  return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

// y, x, height and width as four digits each: higher on the page wins, then
// further left, then smaller.
std::string position_key(const cv::Rect& r) {
  // Comparing the keys as text gives the numeric order because the fields have equal width. With y
  // 120, x 45, height 60 and width 300 the key is 0120004500600300, which sorts before NO_HIT_KEY.
  return padding_zero_page(r.y, true) + padding_zero_page(r.x, true) + padding_zero_page(r.height, true) +
         padding_zero_page(r.width, true);
}

bool is_live(const TrailContainer& t) { return t.m_trailStatus >= 0; }

}  // namespace

std::pair<int, int> QvfileLoad::get_specific_shadow_trails(QvCommon* common, std::string /*path*/, int /*page*/,
                                                           std::string layer_name, cv::Point press_point,
                                                           bool /*flag*/) {
  // Every way out leaves the work lists and the control stroke's numbers empty.
  auto finish = [common](int code, int type) {
    // After a successful selection these lists hold what the swap took out of the REGIONAL lists,
    // so clearing them drops the previous selection.
    common->LASSO_IN_TRAILS.clear();
    common->LASSO_OUT_TRAILS.clear();
    common->LASSO_TRAIL.m_controlNums.clear();
    return std::make_pair(code, type);
  };
  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  if (trails.empty()) {
    LOG(ERROR) << "no trails error";
    return finish(QV_ERR_INVALID_ARGUMENT, 0);
  }
  // The image is needed for the shift at the end. It is fetched before the lasso state is touched,
  // so a missing image leaves the previous control stroke in place apart from its numbers.
  CIMAGE* image = common->determine_cimage(layer_name, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return finish(QV_ERR_INVALID_ARGUMENT, 0);
  // The control stroke's number, before the selection is made.
  int number = 0;
  if (!next_trailnuminpage(trails, number)) return finish(QV_ERR_INVALID_ARGUMENT, 0);
  const int layer = convert_layer(layer_name);
  std::string best = NO_HIT_KEY;
  bool titleOrLinkHit = false;
  int chosenType = 0;
  // Walks from the end of the page's list. A picture or text box hit before a title or link is
  // taken at once and ends the walk. Once a title or link has been hit, pictures and boxes are
  // passed over and the walk goes on, looking for a title or link with a smaller key.
  for (auto it = trails.rbegin(); it != trails.rend(); ++it) {
    TrailContainer& t = *it;
    if (!is_live(t) || t.layer != layer || !is_shadowtrail(t, true, true, true, true)) continue;
    if (!hits(parse_shadowtrail_rect(t), press_point)) continue;
    const bool titleOrLink = is_titletrail(t) || is_linktrail(t);
    if (titleOrLink) {
      titleOrLinkHit = true;
      const std::string key = position_key(parse_shadowtrail_rect(t));
      // An equal key does not replace the choice, so of two titles with the same rectangle the one
      // nearer the end of the list stays.
      if (key >= best) continue;
      best = key;
    } else if (titleOrLinkHit) {
      continue;
    }
    chosenType = t.m_trailType;
    common->LASSO_TRAIL = t;
    // The stroke's control numbers name the strokes it governs. Its own number is added so that it
    // is selected along with them.
    common->LASSO_TRAIL.m_controlNums.push_back(t.m_trailNumInPage);
    if (!titleOrLink) break;
  }
  // With no hit LASSO_TRAIL was not replaced, and the selection is what it held on entry. `finish`
  // empties that list on the way out, which is what makes a later miss select nothing.
  const std::vector<int32_t> selection = common->LASSO_TRAIL.m_controlNums;
  TrailContainer& control = common->LASSO_TRAIL;
  // Turns the copy of the hit stroke into the control stroke of a lasso, under the number reserved
  // above. Fields not set here, such as the layer, keep the hit stroke's values; its type lives on
  // in chosenType for the result.
  control.m_trailNumInPage = number;
  control.penType = 4;
  control.m_contoursSrc.clear();
  control.m_hierarchy.clear();
  control.m_renderFlag = true;
  control.m_linkInfo = "none";
  control.m_linkImageString = "none";
  control.m_trailType = 0;
  control.m_copy = 0;
  common->LASSO_LAYER = layer_name;
  common->LASSO_IN_TRAILS.clear();
  common->LASSO_OUT_TRAILS.clear();
  // Splits copies of the page's strokes into selected and remaining ones, in page order.
  // PAGETRAILS itself is not changed.
  for (const TrailContainer& t : trails) {
    const bool selected = std::find(selection.begin(), selection.end(), t.m_trailNumInPage) != selection.end();
    (selected ? common->LASSO_IN_TRAILS : common->LASSO_OUT_TRAILS).push_back(t);
  }
  if (common->LASSO_IN_TRAILS.empty()) {
    LOG(INFO) << "no trails selected";
    return finish(QV_ERR_MISSING_ELEMENT, chosenType);
  }
  if (!common->MOVE_OBJECT.begin2ShiftTrails(common->LASSO_IN_TRAILS, {}, image, nullptr, TITLE_AT_LEFT)) {
    LOG(ERROR) << "begin2ShiftTrails error";
    return finish(QV_ERR_MISSING_ELEMENT, chosenType);
  }
  // The control stroke is copied while it still has its numbers, because `finish` clears them in
  // LASSO_TRAIL. The two lists are swapped, which hands over the strokes without copying them.
  common->REGIONAL_LASSO_TRAIL = common->LASSO_TRAIL;
  common->REGIONALLAYER = common->LASSO_LAYER;
  std::swap(common->LASSO_IN_TRAILS, common->REGIONALTRAILS);
  std::swap(common->LASSO_OUT_TRAILS, common->OUTREGIONALTRAILS);
  common->REGIONALROTATIONTYPE = common->ROTATION_TYPE;
  return finish(QV_SUCCESS, chosenType);
}

std::vector<TrailContainer> QvfileLoad::get_specific_shadow_trails_by_file(std::string path, int page,
                                                                           int shadow_type, int shadow_num) {
  std::vector<TrailContainer> result;
  Fileindex fileindex;
  Filefeature filefeature;
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  if (load_fileindex_filefeature_pagefeature(path, fileindex, filefeature, record, page, flags) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return result;
  }
  cv::Rect rect;
  if (shadow_type == 0) {
    Titlefeature title;
    // shadow_num counts from 1 within the page. The stored record supplies the rectangle by which
    // the title's stroke is recognised below.
    if (load_page_titlefeature(title, path, page, shadow_num, true) != QV_SUCCESS) {
      LOG(ERROR) << "load_page_titlefeature error";
      return result;
    }
    rect = string_to_rect(title.TITLERECT);
  } else if (shadow_type == 1) {
    Linkfeature link;
    // The 0 selects outgoing links, so incoming ones cannot be asked for here.
    if (load_page_linkfeature(link, path, page, shadow_num, 0, true) != QV_SUCCESS) {
      LOG(ERROR) << "load_page_linkfeature error";
      return result;
    }
    rect = string_to_rect(link.LINKRECT);
  } else {
    LOG(ERROR) << "not support shadow_type";
    return result;
  }
  LOG(INFO) << "shadow_rect:" << "[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y
            << ")]" << "trail_size:" << record.trails.size();
  const bool titles = shadow_type == 0;
  const TrailContainer* governing = nullptr;
  for (TrailContainer& t : record.trails) {
    if (!is_live(t) || !(titles ? is_titletrail(t.m_trailType) : is_linktype(t.m_trailType))) continue;
    LOG(INFO) << (titles ? "get one title" : "get one link");
    // The match is made on layer 0 with 1 as the tolerance, and the first stroke that fits is
    // taken.
    if (t.layer == 0 && is_rects_approx_equal(parse_shadowtrail_rect(t), rect, 1)) {
      LOG(INFO) << (titles ? "get title trail" : "get link trail");
      // Points into record.trails, which must not grow or shrink until the loop below is done.
      governing = &t;
      break;
    }
  }
  if (governing == nullptr) return result;
  const std::vector<int32_t>& wanted = governing->m_controlNums;
  for (const TrailContainer& t : record.trails) {
    // Strokes come back in page order, not in the order of the control numbers, and a number
    // without a stroke is passed over.
    if (std::find(wanted.begin(), wanted.end(), t.m_trailNumInPage) != wanted.end()) result.push_back(t);
  }
  return result;
}

jobject QvfileLoad::get_specific_textboxinfo_by_point(JNIEnv* env, QvCommon* common, const std::string& layer_name,
                                                      const cv::Point& point) {
  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  if (trails.empty()) {
    LOG(WARNING) << "no trails error";
    return nullptr;
  }
  const int layer = convert_layer(layer_name);
  std::string best = NO_HIT_KEY;
  TrailContainer chosen;
  for (auto it = trails.rbegin(); it != trails.rend(); ++it) {
    TrailContainer& t = *it;
    if (!is_live(t) || t.layer != layer || !is_textboxtrail(t)) continue;
    const cv::Rect r = parse_shadowtrail_rect(t);
    if (!hits(r, point)) continue;
    const std::string key = position_key(r);
    // The walk starts at the end and replaces on a strictly smaller key, so with equal rectangles
    // the box nearer the end wins. Unlike the selection above, it compares the boxes hit instead
    // of taking the first.
    if (key < best) {
      best = key;
      chosen = t;
    }
  }
  // Still holding NO_HIT_KEY means that no box was hit, and `chosen` is then a blank stroke that
  // must not be turned into a result.
  if (best == NO_HIT_KEY) return nullptr;
  return qv_trail_operate().get_textboxinfo_from_trail(env, chosen);
}
