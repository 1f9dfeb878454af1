#include "qv_lasso/qv_lasso_utility.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "tools/ulog.h"

namespace {

bool isRotationCode(int rotation) {
  switch (rotation) {
    case 1000:
    case 1180:
    case 1090:
    case 1270:
    case 2000:
    case 2180:
    case 2090:
    case 2270:
      return true;
    default:
      return false;
  }
}

// The two codes of one pair share one page size.
int sizeFamily(int rotation) {
  switch (rotation) {
    case 1000:
    case 1180:
      return 0;
    case 1090:
    case 1270:
      return 1;
    case 2000:
    case 2180:
      return 2;
    default:
      return 3;
  }
}

bool isTitleLinkOrTextbox(const TrailContainer& trail) {
  return is_titletrail(trail) || is_linktrail(trail) || is_textboxtrail(trail);
}

// Java numbers flips 1, 2 and 3; 0 when the value asks for none.
bool javaFlipType(int flip, FlipType& type) {
  if (flip < 1 || flip > 3) return false;
  type = static_cast<FlipType>(flip - 1);
  return true;
}

// Starts a move of the strokes over the page image record.
bool beginMove(MOVEOBJECT& move, std::vector<TrailContainer>& trails, CIMAGE& image) {
  const std::vector<FlagRect> noDisable;
  if (!move.begin2ShiftTrails(trails, noDisable, &image, nullptr, TITLE_AT_LEFT)) {
    LOG(ERROR) << "begin2ShiftTrails error";
    return false;
  }
  return true;
}

// Geometry strokes drawn from their points get outlines that fit their new
// size; those drawn from their contours keep the scaled contours.
void regenerateGeometryContours(std::vector<TrailContainer>& trails, int width, int height) {
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> page(kelvoCreateImage(width, height, 1, 255),
                                                  free_cimage_for_unique_ptr);
  if (!page) {
    LOG(ERROR) << "kelvoCreateImage failed";
    return;
  }
  for (TrailContainer& trail : trails) {
    const bool geometry = starts_with(trail.rrd.predictName, "GEO_") || starts_with(trail.rrd.predictName, "straightLine");
    if (!geometry || trail.m_flagDrawUseCont != 0) continue;
    trail.m_contoursSrc.clear();
    generate_trail_contours(page.get(), trail, false, nullptr, trail.m_drawVersion, cv::Point(0, 0));
  }
}

}  // namespace

bool resize_lasso_trails(std::vector<TrailContainer>& trails, CIMAGE image, cv::Rect rect, int angle,
                         int sourceRotation, int targetRotation, const std::string& machineName, int flip) {
  if (trails.empty()) {
    LOG(ERROR) << "lasso trails size is zero";
    return false;
  }
  const CIMAGESIZE target = get_cimagesize(targetRotation, machineName);
  image.width = target.width;
  image.height = target.height;
  if (!adapt_trails_to_cimagesize(sourceRotation, targetRotation, convert_machine_type(machineName), trails,
                                  image)) {
    LOG(ERROR) << "adapt_trails_to_cimagesize error";
    return false;
  }
  FlipType flipType = FLIP_LEFT_RIGHT;
  const bool flipping = javaFlipType(flip, flipType);
  if (flipping) {
    if (is_unsupport_flip(trails)) {
      LOG(ERROR) << "selected trails contain title or link, not support flip";
      return false;
    }
    for (TrailContainer& trail : trails) {
      if (trail.penType == 14 || trail.penType == 15) trail.m_flagDrawUseCont = 1;
    }
  }
  if (rect.width != 0 && rect.height != 0) {
    MOVEOBJECT move;
    if (!beginMove(move, trails, image)) return false;
    AxisRect dst;
    dst.x = rect.x;
    dst.y = rect.y;
    dst.width = rect.width;
    dst.height = rect.height;
    dst.maxX = target.width;
    dst.maxY = target.height;
    dst.coorOrigin = 0;
    trails = move.resizeTrailsContainer(dst);
    regenerateGeometryContours(trails, target.width, target.height);
  }
  if (angle != 0) {
    if (is_unsupport_rotate(trails)) {
      LOG(ERROR) << "selected trails contain title or link, not support rotate";
      return false;
    }
    MOVEOBJECT move;
    if (!beginMove(move, trails, image)) return false;
    trails = move.rotateTrails(angle);
    for (TrailContainer& trail : trails) trail.disableAreaList.clear();
  }
  if (flipping) {
    MOVEOBJECT move;
    if (!beginMove(move, trails, image)) return false;
    trails = move.flipTrailsInRect(flipType);
    flip_bitmap_trails_in_container(trails, flipType);
  }
  for (TrailContainer& trail : trails) {
    if (is_shadowtrail_less_than_minsize(trail, targetRotation, machineName)) {
      LOG(ERROR) << "shadowtrail w h less than minsize. rotation type:" << targetRotation;
      return false;
    }
  }
  return true;
}

bool adapt_trails_to_cimagesize(int sourceRotation, int targetRotation, int machineType,
                                std::vector<TrailContainer>& trails, CIMAGE& image) {
  const std::string name = convert_machine_type(machineType);
  if (!isRotationCode(sourceRotation) || !isRotationCode(targetRotation)) {
    LOG(ERROR) << "error rotation type";
    return false;
  }
  const CIMAGESIZE source = get_cimagesize(sourceRotation, name);
  const CIMAGESIZE target = get_cimagesize(targetRotation, name);
  image.width = target.width;
  image.height = target.height;
  if (sizeFamily(sourceRotation) == sizeFamily(targetRotation)) return true;
  change_rawrup0_trails_axisorigin(trails, 0, source.width, source.height, target.width, target.height, 0, 0, 0);
  return true;
}

bool adapt_rect_to_rotation(QvCommon* common, cv::Rect rect, cv::Rect& out) {
  if (common == nullptr || !isRotationCode(common->REGIONALROTATIONTYPE)) {
    LOG(ERROR) << "error rotation type";
    return false;
  }
  const CIMAGESIZE page = get_cimagesize(common->REGIONALROTATIONTYPE, convert_machine_type(MACHINETYPE));
  const int ox = common->OFFSET_X;
  const int oy = common->OFFSET_Y;
  // 64-bit sums: the rectangle comes from Java unchecked.
  int64_t x = static_cast<int64_t>(rect.x) - ox;
  if (x > page.width - 5) {
    x = page.width - 21;
  } else if (x + rect.width < 0) {
    x = static_cast<int64_t>(ox) - rect.width + 20;
  }
  int64_t y = static_cast<int64_t>(rect.y) - oy;
  if (y > page.height - 5) {
    y = page.height - 21;
  } else if (y + rect.height < 0) {
    y = static_cast<int64_t>(oy) - rect.height + 20;
  }
  out.x = static_cast<int>(x);
  out.y = static_cast<int>(y);
  return true;
}

bool is_unsupport_rotate(const std::vector<TrailContainer>& trails) {
  for (const TrailContainer& trail : trails) {
    if (is_shadowtrail(trail.m_trailType)) return true;
  }
  return false;
}

bool is_unsupport_flip(const std::vector<TrailContainer>& trails) {
  for (const TrailContainer& trail : trails) {
    if (isTitleLinkOrTextbox(trail)) return true;
  }
  return false;
}

bool lasso_contains_text_trails(const std::vector<TrailContainer>& trails) {
  for (const TrailContainer& trail : trails) {
    if (is_textboxtrail(trail) || is_text_linktrail(trail)) return true;
  }
  return false;
}

CIMAGE* create_cimage_with_rotation_and_machine(const std::string& machineName, int rotation) {
  if (!isRotationCode(rotation)) {
    LOG(ERROR) << "unknow ROTATION_TYPE";
    return nullptr;
  }
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  CIMAGE* image = kelvoCreateImage(size.width, size.height, 1, 255);
  if (image == nullptr) LOG(ERROR) << "kelvoCreateImage failed";
  return image;
}

bool is_rect_within_screen_area_by_rotation(cv::Rect rect, int rotation) {
  cv::Rect screen;
  switch (rotation) {
    case 1000:
    case 1180:
      screen = ROTATION_VERT_RECT_CV;
      break;
    case 1090:
    case 1270:
      screen = ROTATION_HORI_RECT_CV;
      break;
    case 2000:
    case 2180:
      screen = ROTATION_LR_RECT_CV;
      break;
    case 2090:
    case 2270:
      screen = ROTATION_UD_RECT_CV;
      break;
    default:
      LOG(ERROR) << "unknow rotation type";
      return false;
  }
  const auto empty = [](const cv::Rect& r) { return r.width <= 0 || r.height <= 0; };
  if (empty(rect)) return true;
  if (empty(screen)) return rect == screen;
  // Bounding union in 64 bits: a rectangle from a file may reach past int.
  const int64_t left = std::min<int64_t>(rect.x, screen.x);
  const int64_t top = std::min<int64_t>(rect.y, screen.y);
  const int64_t right = std::max<int64_t>(static_cast<int64_t>(rect.x) + rect.width,
                                          static_cast<int64_t>(screen.x) + screen.width);
  const int64_t bottom = std::max<int64_t>(static_cast<int64_t>(rect.y) + rect.height,
                                           static_cast<int64_t>(screen.y) + screen.height);
  return left == screen.x && top == screen.y && right == static_cast<int64_t>(screen.x) + screen.width &&
         bottom == static_cast<int64_t>(screen.y) + screen.height;
}

void flip_bitmap_trails_in_container(std::vector<TrailContainer>& trails, FlipType type) {
  for (TrailContainer& trail : trails) {
    if (!is_bitmaptrail(trail)) continue;
    SHADOW_INFO info;
    if (!parse_trail_shadowinfo(trail, info)) {
      LOG(ERROR) << "parse_trail_shadowinfo error when flip bitmap trail";
      continue;
    }
    flip_pngstring(info.full_text, type);
    flip_pngstring(info.show_text, type);
    float angle = info.font_size;
    if (type == FLIP_BOTH) {
      angle += 180.0f;
    } else if (type == FLIP_TOP_BOTTOM) {
      angle = -angle;
    } else if (type == FLIP_LEFT_RIGHT) {
      angle = 180.0f - angle;
    }
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    info.font_size = angle;
    trail.m_linkInfo = serialize_shadowinfo(info);
    trail.m_renderFlag = 1;
  }
}

void flip_pngstring(std::string& png, FlipType type) {
  if (png.empty() || png == "none") return;
  cv::Mat image = pngstring_to_mat(png);
  if (image.empty()) {
    LOG(ERROR) << "pngstring_to_mat failed when flip bitmap len:" << png.size();
    return;
  }
  if (type >= FLIP_LEFT_RIGHT && type <= FLIP_BOTH) cv::flip(image, image, 1 - static_cast<int>(type));
  // A failed encoding keeps the picture as it was rather than losing it.
  std::string encoded = mat_to_pngstring(image);
  if (!encoded.empty()) png = std::move(encoded);
}

void ignore_bitmaptrail(std::vector<TrailContainer>& trails) {
  for (TrailContainer& trail : trails) {
    if (is_bitmaptrail(trail)) trail.m_trailStatus = -99;
  }
}
