// Selection of the page's shadow strokes (titles, links, text boxes and
// pictures) by their rectangles inside a lasso, and the count of a
// selection's strokes by kind for the lasso menu.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

struct ShadowKinds {
  bool titles;
  bool links;
  bool pictures;
  bool textboxes;
};

bool listed(const std::vector<int>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

void sortUnique(std::vector<int>& numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

// Extends the lasso's selection over `trails` with the mask (254 inside the
// closed lasso line, 0 elsewhere) already built.
bool selectShadows(std::vector<TrailContainer>& trails, TrailContainer& lasso, CIMAGE* mask, CIMAGESIZE size,
                   ShadowKinds kinds) {
  std::vector<int> selected(lasso.m_controlNums.begin(), lasso.m_controlNums.end());
  std::vector<int> excluded;
  bool inkSelected = false;
  for (const TrailContainer& trail : trails) {
    if (trail.m_trailStatus < 0 || is_shadowtrail(trail, kinds.titles, kinds.links, kinds.pictures, kinds.textboxes)) {
      continue;
    }
    if (listed(selected, trail.m_trailNumInPage)) {
      inkSelected = true;
      break;
    }
  }

  bool shadowSelected = false;
  for (TrailContainer& trail : trails) {
    if (trail.layer != lasso.layer || trail.m_trailStatus < 0) continue;
    if (is_titletrail(trail) || is_linktrail(trail)) {
      const cv::Rect rect = parse_shadowtrail_rect(trail);
      if (is_point_in_rect(mask, size, rect)) {
        selected.push_back(trail.m_trailNumInPage);
        selected.insert(selected.end(), trail.m_controlNums.begin(), trail.m_controlNums.end());
        shadowSelected = true;
      } else if (listed(selected, trail.m_trailNumInPage)) {
        selected.insert(selected.end(), trail.m_controlNums.begin(), trail.m_controlNums.end());
        shadowSelected = true;
      } else {
        excluded.insert(excluded.end(), trail.m_controlNums.begin(), trail.m_controlNums.end());
      }
    } else if (is_textboxtrail(trail)) {
      const cv::Rect rect = parse_shadowtrail_rect(trail);
      if (inkSelected && !is_rect_corners_erased(mask, size, rect)) continue;
      if (is_point_in_rect(mask, size, rect)) {
        selected.push_back(trail.m_trailNumInPage);
        shadowSelected = true;
      }
    }
  }
  const bool cornersNeeded = inkSelected || shadowSelected;
  for (TrailContainer& trail : trails) {
    if (trail.layer != lasso.layer || trail.m_trailStatus < 0 || !is_bitmaptrail(trail)) continue;
    const cv::Rect rect = parse_shadowtrail_rect(trail);
    if (cornersNeeded && !is_rect_corners_erased(mask, size, rect)) continue;
    if (is_point_in_rect(mask, size, rect)) {
      selected.push_back(trail.m_trailNumInPage);
      shadowSelected = true;
    }
  }

  sortUnique(selected);
  sortUnique(excluded);
  selected.erase(std::remove_if(selected.begin(), selected.end(),
                                [&](int n) { return std::binary_search(excluded.begin(), excluded.end(), n); }),
                 selected.end());
  lasso.m_controlNums.assign(selected.begin(), selected.end());
  return shadowSelected;
}

// Fills the inside of the lasso, line included, with 254.
void fillLasso(TrailContainer& lasso, CIMAGE* mask, CIMAGESIZE size) {
  std::memset(mask->p, 0, static_cast<size_t>(mask->widthStep) * mask->height);
  setCurveFilledValue(mapping_trail_points_to_cimagesize(lasso, size, false), mask, 254, 3, false);
}

// The counters one live stroke adds to: +1 or -1 on each.
void countStroke(TrailKindCounts& counts, const TrailContainer& trail, int delta) {
  if (is_plain_textbox(trail)) {
    counts.plain_textboxes += delta;
  } else if (is_quote_digest_textbox(trail)) {
    counts.quote_digests += delta;
  } else if (is_create_digest_textbox(trail)) {
    counts.create_digests += delta;
  } else if (is_bitmaptrail(trail)) {
    counts.pictures += delta;
  } else if (is_geometrytrail(trail)) {
    counts.geometry_shapes += delta;
    if (is_geometry_straightline(trail)) counts.straight_lines += delta;
    else if (is_geometry_curveline(trail)) counts.curves += delta;
    else if (is_geometry_circle(trail)) counts.circles += delta;
    else if (is_geometry_ellipse(trail)) counts.ellipses += delta;
    else if (is_geometry_polygon(trail)) counts.polygons += delta;
  } else if (trail.penType != 4) {
    counts.ordinary += delta;
    if (is_fivestar_trail(trail)) counts.five_stars += delta;
  }
}

}  // namespace

bool qv_trail_operate::selectline_shadow_trails(QvCommon* common, TrailContainer& lasso, bool titles, bool links,
                                                bool pictures, bool textboxes) {
  if (common == nullptr) return false;
  common->init_layer_cimage("LASSOLAYER", MACHINETYPE, common->ROTATION_TYPE, false);
  CIMAGE* mask = common->LASSOLAYERCIMAGE;
  if (mask == nullptr || mask->p == nullptr) {
    LOG(ERROR) << "lasso mask cannot be made";
    return false;
  }
  const CIMAGESIZE size = get_cimagesize(common->ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  fillLasso(lasso, mask, size);
  return selectShadows(common->PAGETRAILS, lasso, mask, size, ShadowKinds{titles, links, pictures, textboxes});
}

bool qv_trail_operate::selectline_shadow_trails_from_file(std::vector<TrailContainer>& trails,
                                                          std::string machineName, int rotation,
                                                          TrailContainer& lasso, bool titles, bool links,
                                                          bool pictures, bool textboxes) {
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> mask(kelvoCreateImage(size.width, size.height, 1, 0),
                                                  free_cimage_for_unique_ptr);
  if (mask == nullptr || mask->p == nullptr) {
    LOG(ERROR) << "kelvoCreateImage lasso_cimage error";
    return false;
  }
  fillLasso(lasso, mask.get(), size);
  return selectShadows(trails, lasso, mask.get(), size, ShadowKinds{titles, links, pictures, textboxes});
}

TrailKindCounts qv_trail_operate::calculate_trail_type(const std::vector<TrailContainer>& trails) {
  TrailKindCounts counts;
  for (const TrailContainer& trail : trails) counts.trail_nums.push_back(trail.m_trailNumInPage);
  // Strokes grouped under a title or link count only through it.
  auto uncountControlled = [&](const TrailContainer& owner) {
    for (const TrailContainer& trail : trails) {
      if (trail.m_trailStatus < 0 || is_titletrail(trail) || is_linktrail(trail)) continue;
      if (listed(owner.m_controlNums, trail.m_trailNumInPage)) countStroke(counts, trail, -1);
    }
  };
  for (const TrailContainer& trail : trails) {
    if (trail.m_trailStatus < 0) continue;
    if (is_linktrail(trail)) {
      if (is_text_linktrail(trail)) counts.text_links += 1;
      else if (is_png_linktrail(trail)) counts.picture_links += 1;
      else if (is_lasso_linktrail(trail)) counts.lasso_links += 1;
      else if (is_todo_linktrail(trail)) counts.todo_links += 1;
      uncountControlled(trail);
    } else if (is_titletrail(trail)) {
      counts.titles += 1;
      uncountControlled(trail);
    } else {
      countStroke(counts, trail, 1);
    }
  }
  counts.valid = true;
  return counts;
}
