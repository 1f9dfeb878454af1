/*
 * Resizes, rotates, flips and renumbers the strokes of a lasso selection and keeps the attributes
 * of shadow strokes (titles, links, text boxes, pictures) in step with their new outlines. The
 * geometric steps work in place on a stroke vector, through a fresh MOVEOBJECT per step. Shadow
 * strokes go through parse, edit and serialize: a SHADOW_INFO is read from the stroke, changed,
 * and written back to m_linkInfo at the end. For titles and links, the record kept in the note
 * file is then deleted or inserted from the stroke's state before and after that edit. Page size,
 * rotation and stroke list come from the shared QvCommon, the machine type largely from
 * MACHINETYPE.
 */
#include "qv_lasso/qv_lasso_utility.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/getpointsrect.h"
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
  // Codes 2090 and 2270 land in the default family 3, and so would an unknown code. Callers
  // therefore have to pass the isRotationCode test first, as adapt_trails_to_cimagesize does.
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
  // On false `type` keeps the caller's value, so it must not be used then. A flip of 3 becomes the
  // FlipType of value 2.
  if (flip < 1 || flip > 3) return false;
  type = static_cast<FlipType>(flip - 1);
  return true;
}

// Starts a move of the strokes over the page image record.
bool beginMove(MOVEOBJECT& move, std::vector<TrailContainer>& trails, CIMAGE& image) {
  // No disabled areas are handed over. The move works on `trails` as they stand now, so each
  // transformation begins a new one after the previous result has been stored.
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
  // The unique_ptr frees the page image on each way out of the function.
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> page(kelvoCreateImage(width, height, 1, 255),
                                                  free_cimage_for_unique_ptr);
  if (!page) {
    LOG(ERROR) << "kelvoCreateImage failed";
    return;
  }
  for (TrailContainer& trail : trails) {
    const bool geometry = starts_with(trail.rrd.predictName, "GEO_") || starts_with(trail.rrd.predictName, "straightLine");
    // A non-zero m_flagDrawUseCont marks a stroke drawn from its contours. Regenerating from the
    // points would throw away the contours the resize has just scaled.
    if (!geometry || trail.m_flagDrawUseCont != 0) continue;
    trail.m_contoursSrc.clear();
    generate_trail_contours(page.get(), trail, false, nullptr, trail.m_drawVersion, cv::Point(0, 0));
  }
}

}  // namespace

// The order is fixed: fit to the target page, resize, rotate, flip, then check minimum sizes. The
// strokes are changed in place along the way, so after a false result they may already be scaled
// or turned and the caller should drop them. A zero-sized rect, an angle of 0 and a flip outside 1
// to 3 each skip their own step.
bool resize_lasso_trails(std::vector<TrailContainer>& trails, CIMAGE image, cv::Rect rect, int angle,
                         int sourceRotation, int targetRotation, const std::string& machineName, int flip) {
  if (trails.empty()) {
    LOG(ERROR) << "lasso trails size is zero";
    return false;
  }
  const CIMAGESIZE target = get_cimagesize(targetRotation, machineName);
  // `image` is a copy of the caller's record, so setting the page size here does not reach the
  // caller. The later moves need it to carry the target page's size.
  image.width = target.width;
  image.height = target.height;
  if (!adapt_trails_to_cimagesize(sourceRotation, targetRotation, convert_machine_type(machineName), trails,
                                  image)) {
    LOG(ERROR) << "adapt_trails_to_cimagesize error";
    return false;
  }
  FlipType flipType = FLIP_LEFT_RIGHT;
  const bool flipping = javaFlipType(flip, flipType);
  // Flip support is tested before the resize and rotation, although the flip itself comes last, so
  // an unsupported selection is refused before that work is done.
  if (flipping) {
    if (is_unsupport_flip(trails)) {
      LOG(ERROR) << "selected trails contain title or link, not support flip";
      return false;
    }
    for (TrailContainer& trail : trails) {
      // This has to happen before the resize: regenerateGeometryContours skips strokes with the
      // flag set, so pens 14 and 15 keep their contours for the flip to mirror.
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
    // maxX and maxY describe the page that the destination rectangle lies on, not the rectangle
    // itself.
    dst.maxX = target.width;
    dst.maxY = target.height;
    dst.coorOrigin = 0;
    trails = move.resizeTrailsContainer(dst);
    // The outlines are rebuilt before rotation and flip, so those steps work on outlines that
    // already fit the new size.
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
    // The move changes the stroke's place on the page; the picture stored inside a bitmap stroke
    // is a separate encoded string and has to be mirrored on its own.
    flip_bitmap_trails_in_container(trails, flipType);
  }
  // The check comes last because it is the final size that counts, after all the transformations.
  for (TrailContainer& trail : trails) {
    if (is_shadowtrail_less_than_minsize(trail, targetRotation, machineName)) {
      LOG(ERROR) << "shadowtrail w h less than minsize. rotation type:" << targetRotation;
      return false;
    }
  }
  return true;
}

// An unknown code on either side gives false with strokes and image untouched. Otherwise the image
// record takes the target size even when no stroke needs scaling.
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
  // Codes of one family share a page size, so going from 1000 to 1180 leaves the points alone,
  // while 1000 to 1090 rescales them from the source to the target width and height.
  if (sizeFamily(sourceRotation) == sizeFamily(targetRotation)) return true;
  change_rawrup0_trails_axisorigin(trails, 0, source.width, source.height, target.width, target.height, 0, 0, 0);
  return true;
}

// Writes just out.x and out.y, and these only on success; the width and height of `out` stay as
// the caller set them.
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
  // A rectangle that starts beyond the right edge, or within its last few pixels, is pulled back
  // so that a strip stays on the page. With a page 1000 wide and an offset of 100, a rect.x of
  // 1100 gives 1000, which is over 995, so x becomes 979.
  if (x > page.width - 5) {
    x = page.width - 21;
  } else if (x + rect.width < 0) {
    x = static_cast<int64_t>(ox) - rect.width + 20;
  }
  int64_t y = static_cast<int64_t>(rect.y) - oy;
  // The bottom edge follows the same rule as the right one, with the page height.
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

// Picture strokes do not block a flip, since flip_bitmap_trails_in_container mirrors their
// content. Titles, links and text boxes do block it.
bool is_unsupport_flip(const std::vector<TrailContainer>& trails) {
  for (const TrailContainer& trail : trails) {
    if (isTitleLinkOrTextbox(trail)) return true;
  }
  return false;
}

// Looks for strokes whose content is text: text boxes and links of the text kind. Titles and
// picture links do not count, and an empty selection gives false.
bool lasso_contains_text_trails(const std::vector<TrailContainer>& trails) {
  for (const TrailContainer& trail : trails) {
    if (is_textboxtrail(trail) || is_text_linktrail(trail)) return true;
  }
  return false;
}

// Gives null for an unknown rotation code as well as for a failed allocation, so the result must
// be tested. On success the image belongs to the caller, who has to free it.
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

// The test rests on a union: the box around both rectangles equals the screen exactly when `rect`
// does not stick out. For a screen of 100 x 100 at (0, 0), a rect from x 90 with width 20 moves
// the right side of the union to 110, and the result is false.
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
  // A rectangle without area counts as inside wherever it lies, since it covers no pixel off the
  // screen.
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

// For bitmap strokes the font_size field holds the picture's angle in degrees, and full_text and
// show_text hold the stored and the shown picture as encoded strings. All three have to change
// together. A stroke whose attributes cannot be parsed is logged and left as it was, and the loop
// goes on.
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
    // An angle of 30 becomes 210 when flipped both ways, -30 when flipped top to bottom and 150
    // when flipped left to right.
    if (type == FLIP_BOTH) {
      angle += 180.0f;
    } else if (type == FLIP_TOP_BOTTOM) {
      angle = -angle;
    } else if (type == FLIP_LEFT_RIGHT) {
      angle = 180.0f - angle;
    }
    // fmod keeps the sign of its argument, so a negative angle needs the extra turn: -30 ends as
    // 330. A sum past a full turn wraps, as 200 + 180 = 380 gives 20.
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    info.font_size = angle;
    trail.m_linkInfo = serialize_shadowinfo(info);
    trail.m_renderFlag = 1;
  }
}

void flip_pngstring(std::string& png, FlipType type) {
  // "none" is the placeholder for an empty field, not picture data, and must not reach the
  // decoder.
  if (png.empty() || png == "none") return;
  cv::Mat image = pngstring_to_mat(png);
  if (image.empty()) {
    LOG(ERROR) << "pngstring_to_mat failed when flip bitmap len:" << png.size();
    return;
  }
  // cv::flip takes 1 for left-right, 0 for top-bottom and a negative code for both, so the type
  // values 0, 1 and 2 map to 1, 0 and -1.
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

// Builds the stroke that stands for a selection: it has no points of its own here and names its
// members through m_controlNums. Its own number must differ from the listed ones, which is up to
// the caller.
TrailContainer generate_control_trail(int trailNumInPage, int copy, int pageNum, const std::string& layer,
                                      const std::vector<int32_t>& controlNums) {
  TrailContainer control;
  control.m_trailType = 0;
  control.penType = 4;
  control.m_trailNumInPage = trailNumInPage;
  control.m_copy = copy;
  control.pageNum = pageNum;
  control.layer = convert_layer(layer);
  control.m_controlNums = controlNums;
  return control;
}

// Translates the numbers a shadow stroke refers to after a renumbering; other strokes pass
// untouched. oldNums[i] pairs with newNums[i]. With old {5, 7} and new {20, 21}, a list {5, 9, 7}
// becomes {20, 21}: the 9 has no partner and is dropped.
void generate_shadowtrail_controlnums(TrailContainer& trail, std::vector<int32_t> oldNums,
                                      std::vector<int32_t> newNums) {
  if (!is_shadowtrail(trail, true, true, true, true)) return;
  std::vector<int32_t> renumbered;
  renumbered.reserve(trail.m_controlNums.size());
  // If the lists differ in length, the surplus is ignored, which keeps the lookup in newNums
  // within bounds.
  const size_t pairs = std::min(oldNums.size(), newNums.size());
  for (int32_t number : trail.m_controlNums) {
    const auto end = oldNums.begin() + static_cast<std::ptrdiff_t>(pairs);
    const auto found = std::find(oldNums.begin(), end, number);
    if (found != end) renumbered.push_back(newNums[static_cast<size_t>(found - oldNums.begin())]);
  }
  trail.m_controlNums = std::move(renumbered);
  trail.m_renderFlag = 1;
}

// Renumbers the strokes from `counter` on and leaves the counter one past the last number given:
// three strokes from 40 get 40, 41 and 42, and the counter ends at 43. The control stroke receives
// the member list but keeps its own number.
void generate_new_selection_trails(std::vector<TrailContainer>& trails, TrailContainer& control, int& counter) {
  std::vector<int32_t> oldNums;
  std::vector<int32_t> newNums;
  oldNums.reserve(trails.size());
  newNums.reserve(trails.size());
  for (TrailContainer& trail : trails) {
    oldNums.push_back(trail.m_trailNumInPage);
    trail.m_trailNumInPage = counter++;
    newNums.push_back(trail.m_trailNumInPage);
  }
  // A second pass is needed because a shadow stroke may refer to a stroke that comes later in the
  // vector; the full old-to-new table must exist before any list is translated.
  for (TrailContainer& trail : trails) generate_shadowtrail_controlnums(trail, oldNums, newNums);
  // newNums is moved from here, so this must stay after the loop that still reads it.
  control.m_controlNums = std::move(newNums);
}

// Renumbers `selected` in place and also returns the finished strokes as copies. New numbers are
// appended to newNums, which is not cleared, and the control stroke takes that whole list, so
// callers normally pass it empty.
std::vector<TrailContainer> generate_new_lasso_trails(QvCommon* common, std::vector<TrailContainer>& selected,
                                                      TrailContainer& control, int pageNum, int layer,
                                                      std::vector<int32_t>& newNums, int copy, int status,
                                                      int controlCopy) {
  int next = 0;
  // One number more than there are strokes is asked for, as the control stroke takes the last:
  // three strokes from 50 get 50 to 52 and the control 53. When the page cannot give that many,
  // the result is empty and neither the strokes nor the control are changed.
  if (!next_trailnuminpage(common->PAGETRAILS, next, selected.size() + 1)) return {};
  std::vector<TrailContainer> copies;
  copies.reserve(selected.size());
  std::vector<int32_t> oldSoFar;
  std::vector<int32_t> newSoFar;
  oldSoFar.reserve(selected.size());
  newSoFar.reserve(selected.size());
  for (TrailContainer& trail : selected) {
    oldSoFar.push_back(trail.m_trailNumInPage);
    newSoFar.push_back(next);
    trail.m_trailNumInPage = next;
    trail.m_copy = copy;
    trail.layer = layer;
    trail.pageNum = pageNum;
    trail.m_trailStatus = status;
    // Only shadow strokes are touched; the lists as they stand make a shadow
    // stroke keep the strokes before it and itself.
    if (is_shadowtrail(trail, true, true, true, true)) generate_shadowtrail_controlnums(trail, oldSoFar, newSoFar);
    // The copy is taken after the number, layer, status and control list are set, so the returned
    // stroke matches the one left in `selected`.
    copies.push_back(trail);
    newNums.push_back(next);
    ++next;
  }
  control.m_copy = controlCopy;
  control.m_controlNums = newNums;
  control.m_trailNumInPage = next;
  return copies;
}

namespace {

// Largest picture-link image the style test decodes (a full page is far less).
constexpr int kMaxLinkImagePixels = 64 * 1024 * 1024;

// The shown picture: the stored one at the rectangle's size.
void rerenderPicture(SHADOW_INFO& info) {
  // The shown picture is made from the stored one, not from the last shown one, so repeated
  // resizing does not add up losses. If the size is refused, or decoding or encoding fails, the
  // previous shown picture stays.
  if (!picture_size_fits(info.rect.size())) return;
  cv::Mat stored = pngstring_to_mat(info.full_text);
  if (stored.empty()) return;
  cv::Mat shown;
  cv::resize(stored, shown, cv::Size(info.rect.width, info.rect.height), 0, 0, cv::INTER_AREA);
  std::string encoded = mat_to_pngstring(shown);
  if (!encoded.empty()) info.show_text = std::move(encoded);
}

// Minimum side of a title or link outline on the page of the rotation code.
int shadowMinSide(int rotation, int machineType) {
  // The minimum is 28 on split rotations and 21 otherwise, before conversion to the machine's
  // length.
  return get_real_length_by_machine_type(is_split_rotation(rotation) ? 28 : 21, machineType);
}

// A text box scaled with its outline: attribute 14 and the font size follow
// the scale, then the font is fitted to the new rectangle with the Java
// measurer; the rectangle takes the fitted size.
void fitTextbox(TrailContainer& trail, SHADOW_INFO& info, double scale, const cv::Rect& rect) {
  // The line height is cut off while the font size is rounded: at a scale of 1.5, a value of 25
  // gives 37 for the line height and 38 for the font size.
  info.line_height = static_cast<int32_t>(scale * info.line_height);
  info.font_size = static_cast<float>(std::lround(scale * info.font_size));
  TextboxInfo box{};
  // The box is parsed from the stroke's attributes, which still hold the old sizes, so the scaled
  // ones are copied into it next. If parsing fails, the scaled sizes stay in `info` without being
  // fitted.
  if (!parse_trail_textboxinfo(trail, box)) return;
  box.font_size = info.font_size;
  box.line_height = info.line_height;
  box.text_rect = rect;
  adjust_fontsize_to_fit_rect(box, rect, static_cast<float>(rect.width), 1.0f, 9999999.0f, 1.0f);
  info.line_height = box.line_height;
  info.font_size = box.font_size;
  info.rect = cv::Rect(rect.x, rect.y, box.text_rect.width, box.text_rect.height);
  info.rect_ori = info.rect;
}

// Attribute fields are stored with "none" in place of an empty text.
std::string noneIfEmpty(const std::string& text) { return text.empty() ? "none" : text; }

// Text sizes from the measurer are taken up to this.
constexpr int kMeasureLimit = 65535;

// The outline of a text link rebuilt around its shown text (field 13, font
// field 11, size field 10) as Java measures it: the frame from the stroke's
// fourth outline point, as a closed five-point rectangle in digitizer units,
// its y values less `yOffset`. `fullIconAtOne` as for text_link_frame_size.
bool refitTextLinkFrame(const QvCommon* common, TrailContainer& trail, const SHADOW_INFO& info, bool fullIconAtOne,
                        int yOffset) {
  // The size comes from the stroke's attributes. isfinite is needed because a NaN would pass the
  // comparison with 0.
  if (!std::isfinite(info.font_size) || info.font_size < 0) {
    LOG(ERROR) << "text link font size error:" << info.font_size;
    return false;
  }
  const int rotation = common->ROTATION_TYPE;
  const std::string machine = convert_machine_type(MACHINETYPE);
  const std::vector<cv::Point> mapped =
      mapping_trail_points_to_cimagesize(trail, get_cimagesize(rotation, machine), false);
  // The frame is anchored at mapped[3], so a stroke with fewer than four points cannot be rebuilt
  // and is left unchanged.
  if (mapped.size() < 4) {
    LOG(ERROR) << "text link trail has " << mapped.size() << " points, frame not rebuilt";
    return false;
  }
  const QvMeasureResult text =
      QvjavaCaller().measureTextByAndroid(info.show_text, info.font_path, info.font_size, 0, true, true, false);
  const int base = get_real_length_by_machine_type(36, MACHINETYPE);
  // The ratio compares the font with the machine's default link size: a font size of 72 over a
  // base of 36 gives 2.0. A base of 0 falls back to 1.0 instead of dividing.
  const double ratio = base > 0 ? info.font_size / base : 1.0;
  const cv::Size frame = text_link_frame_size(std::clamp(text.width, 0, kMeasureLimit),
                                              std::clamp(text.height, 0, kMeasureLimit), ratio, rotation,
                                              MACHINETYPE, fullIconAtOne);
  // The size is reduced by one because the far corner is itself a point of the outline: a frame
  // 100 wide starting at x 10 ends at 109.
  const cv::Rect r = get_rup0rect_by_lup0rect(cv::Rect(mapped[3].x, mapped[3].y, frame.width - 1, frame.height - 1),
                                              trail.maxX, trail.maxY, rotation, machine);
  const cv::Point far(r.x + r.width, r.y + r.height);
  // Keep this order. The last point repeats the first to close the outline, and the fourth is the
  // one read as the anchor when the frame is next rebuilt.
  trail.m_points = {far, cv::Point(far.x, r.y), r.tl(), cv::Point(r.x, far.y), far};
  for (cv::Point& p : trail.m_points) p.y -= yOffset;
  return true;
}

// A new link target: its file and page ids, the stroke's old ones when the
// target file is missing or unreadable.
void retargetLink(SHADOW_INFO& info, ModiShadow& shadow) {
  // The old ids are saved first, because `info` is overwritten below and they serve as the
  // fallback.
  const std::string oldFile = info.file_id;
  const std::string oldPage = info.page_id;
  // Type 0 looks up both a file and a page id, type 1 a file id alone. Other types take the ids as
  // the request gives them. The ids found are also written to `shadow`, so the caller sees them.
  if (shadow.linkType == 0 || shadow.linkType == 1) {
    if (access(shadow.linkDstPath.c_str(), F_OK) == 0) {
      QvfileLoad load;
      Filefeature file;
      // File and page are read separately, and a loader result of 0 means success; if one fails,
      // that id alone falls back to the old one.
      shadow.linkFileid = load.load_filefeature(shadow.linkDstPath, file) == 0 ? file.FILE_ID : oldFile;
      if (shadow.linkType == 0) {
        Pagefeature page;
        PagefeatureReadFlag flags;
        shadow.linkPageid =
            load.load_pagefeature(shadow.linkDstPath, page, shadow.linkDstPage, flags) == 0 ? page.PAGEID : oldPage;
      }
    } else {
      LOG(INFO) << "linkDstPath not exist";
      shadow.linkFileid = oldFile;
      shadow.linkPageid = oldPage;
    }
  }
  info.link_type = shadow.linkType;
  info.file_path = noneIfEmpty(shadow.linkDstPath);
  info.file_id = noneIfEmpty(shadow.linkFileid);
  info.page_id = noneIfEmpty(shadow.linkPageid);
  info.obj_page = shadow.linkDstPage;
}

}  // namespace

// Brings a shadow stroke's attributes in line with its resized outline and applies the title or
// link changes asked for in `shadow`. `before` receives the stroke as it came in, `after` the
// finished one. For a stroke of another kind the result is true but `after` is not filled, and it
// is not filled on failure either.
bool generate_shadow_process_trail(QvCommon* common, CIMAGE* /*image*/, TrailContainer& trail,
                                   TrailContainer& before, TrailContainer& after, ModiShadow& shadow) {
  before = trail;
  if (!is_shadowtrail(trail, true, true, true, true)) return true;
  if (trail.m_points.size() < 2) {
    LOG(ERROR) << "m_points error, less than 2";
    return false;
  }
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  LOG(INFO) << "old_rect:" << rect_to_string(info.rect);
  // Kept before info.rect is replaced, since the scale needs the old width.
  const cv::Rect oldRect = info.rect;
  cv::Rect rect = getContourRect(trail);
  LOG(INFO) << "resize_rect:" << rect_to_string(rect);
  info.rect = rect;
  if (!is_no_change_rectori_trail(trail.m_trailType)) info.rect_ori = rect;
  // The width alone sets the scale: from 200 to 300 gives 1.5. An old rectangle without width
  // counts as unscaled.
  const double scale = oldRect.width > 0 ? static_cast<double>(rect.width) / oldRect.width : 1.0;
  LOG(INFO) << "fscale:" << scale << " trailtype:" << trail.m_trailType << " linkStyle:" << shadow.linkStyle
            << " linkType:" << shadow.linkType << " titlechange:" << shadow.titlechange
            << " linkchange:" << shadow.linkchange;
  const std::string machine = convert_machine_type(MACHINETYPE);
  // Noted now because the stroke's type may turn into a text link further down, and the later
  // steps depend on what it was on entry.
  const bool enteredAsPngLink = is_png_linktrail(trail);
  if (is_bitmaptrail(trail)) {
    rerenderPicture(info);
  } else if (is_titletrail(trail)) {
    if (shadow.titlechange == 1 && is_titletrail(shadow.titleStyle)) {
      trail.m_trailType = shadow.titleStyle;
      info.style = shadow.titleStyle;
    }
    const int minSide = shadowMinSide(common->ROTATION_TYPE, MACHINETYPE);
    // A title below the minimum grows from its top-left corner, side by side: with a minimum of
    // 28, an outline of 10 x 50 becomes 28 x 50. Its points are then replaced by two opposite
    // corners.
    if (rect.width < minSide || rect.height < minSide) {
      const cv::Rect grown(rect.x, rect.y, std::max(rect.width, minSide), std::max(rect.height, minSide));
      const cv::Rect rup0 =
          get_rup0rect_by_lup0rect(grown, trail.maxX, trail.maxY, common->ROTATION_TYPE, machine);
      trail.m_points = {cv::Point(rup0.x, rup0.y), cv::Point(rup0.x + rup0.width, rup0.y + rup0.height)};
      trail.m_renderFlag = 1;
      // Read back from the new points, so the stored rectangle includes any rounding of the
      // conversion to and from page pixels.
      info.rect = get_points_rect(trail, common->ROTATION_TYPE, machine);
      info.rect_ori = info.rect;
    }
  } else if (is_linktrail(trail)) {
    const int defaultSize = get_real_length_by_machine_type(36, MACHINETYPE);
    if (is_text_linktrail(trail)) {
      LOG(INFO) << "Text TRAIL";
      info.font_size = static_cast<float>(std::lround(scale * info.font_size));
    } else if (enteredAsPngLink) {
      LOG(INFO) << "PNG TRAIL";
      // For a picture link the size starts from the default, not from its stored font size: a
      // scale of 1.5 on a default of 36 gives 54. The font path also goes into `shadow`, where the
      // retargeting branch picks it up.
      info.font_size = static_cast<float>(std::lround(scale * defaultSize));
      info.font_path = "/system/fonts/Roboto-Regular.ttf";
      shadow.fontPath = info.font_path;
    } else {
      info.font_size = 0.0f;
    }
    // As used here, linkchange 1 changes the style, 2 the target, 3 both and 0 neither.
    if ((shadow.linkchange == 1 || shadow.linkchange == 3) && is_linktype(shadow.linkStyle)) {
      const int old = trail.m_trailType;
      // A link may change style within its own kind, and a picture link may also become a text
      // link. A text link cannot become a picture or lasso link; a refused style leaves the type
      // as it is.
      const bool allowed = (is_text_linktrail(shadow.linkStyle) && (is_text_linktrail(old) || is_png_linktrail(old))) ||
                           (is_lasso_linktrail(shadow.linkStyle) && is_lasso_linktrail(old)) ||
                           (is_png_linktrail(shadow.linkStyle) && is_png_linktrail(old));
      if (allowed) {
        trail.m_trailType = shadow.linkStyle;
        info.style = shadow.linkStyle;
      }
    }
    bool framed = true;
    if ((shadow.linkchange == 0 || shadow.linkchange == 1) && is_text_linktrail(trail)) {
      // The target stays: the frame is drawn one pixel off.
      framed = refitTextLinkFrame(common, trail, info, true, SINGLE_PIXEL_RELATIVE_OFFSET);
    } else if (shadow.linkchange == 2 || shadow.linkchange == 3) {
      retargetLink(info, shadow);
      if (is_text_linktrail(shadow.linkStyle)) {
        info.font_path = noneIfEmpty(shadow.fontPath);
        info.full_text = noneIfEmpty(shadow.fullText);
        info.show_text = noneIfEmpty(shadow.showText);
        framed = refitTextLinkFrame(common, trail, info, false, 0);
      }
    }
    if (!framed) return false;
    trail.m_renderFlag = 1;
    info.rect = get_points_rect(trail, common->ROTATION_TYPE, machine);
    if (enteredAsPngLink && is_text_linktrail(trail)) {
      // A picture link that has become a text link no longer needs its image.
      trail.m_linkImageString.clear();
    } else if (!enteredAsPngLink) {
      // rect_ori is not refreshed here for a stroke that came in as a picture link;
      // get_pnglink_style relies on its height when it reads the image.
      info.rect_ori = info.rect;
    }
    if (enteredAsPngLink && is_text_linktrail(shadow.linkStyle) && defaultSize > 0) {
      // Records how far the text exceeds the default size: 54 over 36 stores 1.5.
      trail.m_factorResize = info.font_size / defaultSize;
    }
  } else if (is_textboxtrail(trail)) {
    fitTextbox(trail, info, scale, rect);
  }
  // Serializing has to follow all edits of `info`, and `after` has to be copied after that, or it
  // would carry the old attributes.
  trail.m_linkInfo = serialize_shadowinfo(info);
  after = trail;
  return true;
}

// Refreshes the attributes of a shadow stroke whose points have already been resized. Unlike
// generate_shadow_process_trail it takes the scale from the heights and applies no style or target
// change; a title just gets its new rectangle.
bool resize_shadowtrail(QvCommon* common, TrailContainer& trail) {
  if (!is_shadowtrail(trail, true, true, true, true)) return true;
  if (trail.m_points.size() < 2) {
    LOG(ERROR) << "m_points error, less than 2";
    return false;
  }
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  const int oldHeight = info.rect.height;
  info.rect = get_points_rect(trail, common->ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  const double scale = oldHeight > 0 ? static_cast<double>(info.rect.height) / oldHeight : 1.0;
  if (is_text_linktrail(trail)) {
    LOG(INFO) << "text link trail";
    // The font size is not rounded here: 25 at a scale of 1.5 becomes 37.5.
    info.font_size = static_cast<float>(info.font_size * scale);
    if (!refitTextLinkFrame(common, trail, info, false, 0)) return false;
    // Rebuilding the frame has replaced the points, so the rectangle is read again and the
    // contours made for the old frame are dropped and generated anew.
    info.rect = get_points_rect(trail, common->ROTATION_TYPE, convert_machine_type(MACHINETYPE));
    trail.m_contoursSrc.clear();
    trail.m_hierarchy.clear();
    const CIMAGESIZE page = get_cimagesize(common->ROTATION_TYPE, convert_machine_type(MACHINETYPE));
    generate_trail_contours_on_page(trail, page.width, page.height);
  } else if (is_bitmaptrail(trail)) {
    rerenderPicture(info);
  } else if (is_textboxtrail(trail)) {
    fitTextbox(trail, info, scale, getContourRect(trail));
  }
  trail.m_linkInfo = serialize_shadowinfo(info);
  trail.m_renderFlag = 1;
  return true;
}

// Tells a picture link's style from its decoded image. 0 means not a picture link or an unusable
// length, 24000000 no dark byte or a failed decoding, 24000002 all examined bytes dark, and
// 24000003 a mixture.
int get_pnglink_style(TrailContainer& trail) {
  if (!is_png_linktrail(trail)) return 0;
  std::string& stream = trail.m_linkImageString;
  auto* src = reinterpret_cast<unsigned char*>(stream.data());
  const int srcLen = static_cast<int>(std::min<size_t>(stream.size(), INT32_MAX));
  int length = 0;
  // The length is read from the stroke's data, so it is bounded before it sets the size of the
  // buffer.
  if (!get_uncompress_data_len(length, src, srcLen) || length < 0 || length > kMaxLinkImagePixels) {
    LOG(ERROR) << "get_uncompress_data_len error";
    return 0;
  }
  // The buffer starts at 255, so a byte the decoder does not write counts as blank.
  std::vector<unsigned char> pixels(static_cast<size_t>(length), 255);
  unsigned char* dst = pixels.data();
  if (length > 0 && !uncompress_data_by_rle(dst, length, src, srcLen)) {
    LOG(ERROR) << "uncompress_data_by_rle error";
    return 24000000;
  }
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  // The height comes from the file: it is held to the decoded bytes.
  const int n = std::clamp(info.rect_ori.height, 0, length);
  const auto dark = std::count_if(pixels.begin(), pixels.begin() + n, [](unsigned char v) { return v != 255; });
  // With 40 bytes examined, 12 dark ones give 24000003 and 40 give 24000002. An empty image or a
  // height of 0 is handled first, since 0 dark of 0 would otherwise pass as fully dark.
  if (n == 0 || dark == 0) return 24000000;
  return dark == n ? 24000002 : 24000003;
}

// Adds the stroke to PAGETRAILS and brings the file's title or link records up to date. `changed`
// is set to true here but not reset, so the caller has to start it at false.
bool lasso_operate_with_shadow(CIMAGE* image, TrailContainer& trail, int operation, const std::string& path,
                               int pageNum, QvCommon* common, ModiShadow& shadow, bool& changed) {
  if (!is_shadowtrail(trail, true, true, true, true)) {
    common->PAGETRAILS.push_back(trail);
    return true;
  }
  LOG(INFO) << "copy_lasso:" << operation;
  const bool moving = operation == 1 || operation == 5 || operation == 7 || (operation >= 10 && operation <= 13);
  const bool pasting = operation == 2 || operation == 3 || operation == 6 || operation == 9 || operation == 25;
  TrailContainer before;
  TrailContainer after;
  if (!generate_shadow_process_trail(common, image, trail, before, after, shadow)) {
    LOG(ERROR) << "generate_shadow_process_trail error";
    return false;
  }
  // The stroke is added before the records are touched, so a false result from the steps below
  // leaves it in PAGETRAILS.
  common->PAGETRAILS.push_back(trail);
  const bool title = is_titletrail(trail);
  const bool link = is_linktrail(trail);
  if (!(moving || pasting) || !(title || link)) {
    // A text box has no record to delete or insert here, but moving or pasting one is still
    // reported as a change.
    if ((moving || pasting) && is_textboxtrail(trail)) changed = true;
    LOG(INFO) << "nothing todo case default";
    return true;
  }
  qv_trail_operate operate;
  const int rotation = common->ROTATION_TYPE;
  // A move replaces a record: the old one is found by `before`, with its former attributes, and
  // deleted (0), then `after` is inserted (1). A paste leaves the source's record alone and only
  // inserts.
  if (moving) {
    const bool removed = title ? operate.process_title_by_trail(common, path, pageNum, before, 0, false, MACHINETYPE, rotation)
                               : operate.process_link_by_trail(common, path, pageNum, before, 0, false, MACHINETYPE, rotation);
    if (!removed) {
      LOG(ERROR) << (title ? "process_title_by_trail delete title error" : "process_link_by_trail delete link error");
      return false;
    }
    // Set as soon as the deletion succeeds, so the caller learns of the change even if the
    // insertion then fails.
    changed = true;
  }
  const bool added = title ? operate.process_title_by_trail(common, path, pageNum, after, 1, false, MACHINETYPE, rotation)
                           : operate.process_link_by_trail(common, path, pageNum, after, 1, false, MACHINETYPE, rotation);
  if (!added) {
    LOG(ERROR) << (title ? "process_title_by_trail insert title error" : "process_link_by_trail insert link error");
    return false;
  }
  changed = true;
  return true;
}
