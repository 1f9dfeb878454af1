// Lasso steps of pictures and stickers: pictures placed on the page or into
// the copy buffer, the region's strokes brought back, cut into the copy
// buffer or pasted from it, and the region written to or read from a
// sticker file.
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "qv_lasso_step_internal.h"
#include "draw_line/adjusttrailcontainer.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

using lasso_step::UndoEntry;

namespace {

using ImagePtr = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

void destroyImage(CIMAGE* image) {
  if (image != nullptr) kelvoDestroyImage(image);
}

// The first picture of the region: what a request without a picture reuses.
const TrailContainer* regionPicture(const QvCommon* common) {
  for (const TrailContainer& t : common->REGIONALTRAILS) {
    if (is_bitmaptrail(t)) return &t;
  }
  return nullptr;
}

// The request's picture as a picture stroke; a request without picture
// bytes takes the picture of `reuse` (false when there is none).
bool buildPicture(QvCommon* common, const LassoOperate& op, const TrailContainer* reuse, TrailContainer& picture) {
  if (!std::isfinite(op.bitmapAngle)) {
    LOG(ERROR) << "bitmap angle is not a number";
    return false;
  }
  BitmapInfo info;
  info.origin_bitmap = op.bitmap;
  // Summed without wrapping (held to the int range): a place past the page
  // is refused when the picture stroke is built.
  const auto shifted = [](int v, int offset) { return int32Trunc(static_cast<double>(v) + offset); };
  info.rect = cv::Rect(shifted(op.bitmapRect.x, common->OFFSET_X), shifted(op.bitmapRect.y, common->OFFSET_Y),
                       op.bitmapRect.width, op.bitmapRect.height);
  info.angle = op.bitmapAngle;
  info.page_num = op.ipage;
  const bool reused = op.bitmap.empty();
  TrailContainer built;
  if (reused) {
    if (reuse == nullptr) {
      LOG(ERROR) << "no bitmap value and no picture in the lasso region";
      return false;
    }
    built = *reuse;
  }
  if (!qv_trail_operate().generate_bitmap_trail(common, built, info, reused)) {
    LOG(ERROR) << "generate_bitmap_trail error";
    return false;
  }
  picture = std::move(built);
  return true;
}

// The copy buffer's three rectangles from its strokes.
void setCopyRects(QvCommon* common, CIMAGE* image) {
  common->SHADOW_RECT_CV = get_shift_trails_real_rect(common->COPYTRAILS, image);
  common->RECT_CV = get_shift_trails_rect(common->COPYTRAILS, image);
  common->COPY_RECT_CV = common->RECT_CV;
}

void logCutCopy(const QvCommon* common) {
  LOG(INFO) << "after SELECTED_CUT_TRAIL_COPYSTATUS|TO_BE_PASTED_TRAILS_CUT_COPYSTATUS  COPY_RECT_CV:"
            << lasso_step::bracket(common->COPY_RECT_CV)
            << " shadowRectCV:" << lasso_step::bracket(common->SHADOW_RECT_CV);
}

bool insertPicture(QvCommon* common, const LassoOperate& op, UndoEntry& undo) {
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  if (op.bitmap.empty()) {
    LOG(ERROR) << "empty bitmap value";
    return false;
  }
  TrailContainer picture;
  if (!buildPicture(common, op, nullptr, picture)) return false;
  flip_single_picture_trail(picture, op.flipType);
  common->REGIONALLAYER = op.slayer;
  undo.push(image);
  common->PAGETRAILS.push_back(picture);
  redrawTrails(image, common->PAGETRAILS, op.slayer, nullptr, cv::Point(0, 0), false, true);
  common->REGIONALTRAILS.clear();
  common->OUTREGIONALTRAILS.clear();
  common->REGIONAL_LASSO_TRAIL.m_controlNums.clear();
  common->REGIONALTRAILS.push_back(picture);
  common->clean_restore_list();
  common->UNSAVED_STEPS += 1;
  return true;
}

bool replacePicture(QvCommon* common, const LassoOperate& op, UndoEntry& undo) {
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  // Built first, so that a picture that cannot be made (or numbered, with
  // the control stroke after it) leaves the page as it was.
  if (!has_free_trailnuminpage(common->PAGETRAILS, 2)) return false;
  TrailContainer picture;
  if (!buildPicture(common, op, regionPicture(common), picture)) return false;
  flip_single_picture_trail(picture, op.flipType);
  common->REGIONALLAYER = op.slayer;
  undo.push(common->REFUNDCIMAGE);
  std::vector<int32_t>& listed = common->REGIONAL_LASSO_TRAIL.m_controlNums;
  lasso_step::mark_listed(common->PAGETRAILS, listed, -5);
  common->PAGETRAILS.push_back(picture);
  listed.push_back(picture.m_trailNumInPage);
  common->REGIONAL_LASSO_TRAIL =
      generate_control_trail(picture.m_trailNumInPage + 1, op.operation, op.ipage, op.slayer, listed);
  common->PAGETRAILS.push_back(common->REGIONAL_LASSO_TRAIL);
  redrawTrails(image, common->PAGETRAILS, op.slayer, nullptr, cv::Point(0, 0), false, true);
  common->REGIONALTRAILS.clear();
  common->OUTREGIONALTRAILS.clear();
  common->REGIONALTRAILS.push_back(picture);
  common->clean_restore_list();
  common->UNSAVED_STEPS += 1;
  return true;
}

bool unhideRegion(QvCommon* common) {
  CIMAGE* image = common->determine_cimage(common->REGIONALLAYER, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  lasso_step::mark_listed(common->PAGETRAILS, common->REGIONAL_LASSO_TRAIL.m_controlNums, 0);
  redrawTrails(image, common->PAGETRAILS, common->REGIONALLAYER, nullptr, cv::Point(0, 0), false, true);
  common->UNSAVED_STEPS += 1;
  return true;
}

bool copyRegion(QvCommon* common, const LassoOperate& op) {
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  common->REGIONALLAYER = op.slayer;
  common->COPY_LASSO_TRAIL = common->REGIONAL_LASSO_TRAIL;
  common->COPYLAYER = common->REGIONALLAYER;
  common->COPYTRAILS = common->REGIONALTRAILS;
  common->COPYROTATIONTYPE = common->ROTATION_TYPE;
  setCopyRects(common, image);
  return true;
}

bool pictureToCopyBuffer(QvCommon* common, const LassoOperate& op) {
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  TrailContainer picture;
  if (!buildPicture(common, op, regionPicture(common), picture)) return false;
  common->REGIONALLAYER = op.slayer;
  common->REGIONALTRAILS.clear();
  common->OUTREGIONALTRAILS.clear();
  common->REGIONAL_LASSO_TRAIL.m_controlNums.clear();
  common->REGIONALTRAILS.push_back(picture);
  common->COPYLAYER = common->REGIONALLAYER;
  common->COPYROTATIONTYPE = common->ROTATION_TYPE;
  common->COPYTRAILS = common->REGIONALTRAILS;
  setCopyRects(common, image);
  common->UNSAVED_STEPS += 1;
  return true;
}

bool cutRegion(QvCommon* common, const LassoOperate& op, UndoEntry& undo) {
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  const bool withPicture = op.operation == 64;
  int cutNumber = 0;
  if (!next_trailnuminpage(common->PAGETRAILS, cutNumber)) return false;
  TrailContainer picture;
  if (withPicture && !buildPicture(common, op, regionPicture(common), picture)) return false;
  common->REGIONALLAYER = op.slayer;
  undo.push(common->REFUNDCIMAGE);
  CIMAGE header = *image;
  if (!adapt_trails_to_cimagesize(common->REGIONALROTATIONTYPE, common->ROTATION_TYPE, MACHINETYPE,
                                  common->REGIONALTRAILS, header)) {
    LOG(ERROR) << "adapt_trails_to_cimagesize error";
    return undo.fail();
  }
  common->REGIONALROTATIONTYPE = common->ROTATION_TYPE;
  TrailContainer cut = common->REGIONAL_LASSO_TRAIL;
  cut.m_copy = 4;
  cut.m_trailNumInPage = cutNumber;
  common->PAGETRAILS.push_back(cut);
  lasso_step::mark_listed(common->PAGETRAILS, cut.m_controlNums, -3);
  if (withPicture) {
    common->REGIONALTRAILS.clear();
    common->OUTREGIONALTRAILS.clear();
    common->REGIONAL_LASSO_TRAIL.m_controlNums.clear();
    common->REGIONALTRAILS.push_back(picture);
  }
  common->COPY_LASSO_TRAIL = common->REGIONAL_LASSO_TRAIL;
  common->COPYLAYER = common->REGIONALLAYER;
  common->COPYROTATIONTYPE = common->ROTATION_TYPE;
  common->COPYTRAILS = common->REGIONALTRAILS;
  setCopyRects(common, image);
  logCutCopy(common);
  common->clean_restore_list();
  common->UNSAVED_STEPS += 1;
  return true;
}

bool pasteCopyBuffer(QvCommon* common, const LassoOperate& op, UndoEntry& undo) {
  int layerNumber = -1;
  CIMAGE* image = common->determine_cimage_and_seq(layerNumber, op.slayer);
  if (image == nullptr) {
    LOG(ERROR) << "no image for layer " << op.slayer;
    return false;
  }
  // The copies and the control stroke after them.
  int controlNumber = 0;
  if (!next_trailnuminpage(common->PAGETRAILS, controlNumber, common->COPYTRAILS.size() + 1)) return false;
  undo.push(common->REFUNDCIMAGE);
  std::vector<TrailContainer> work = common->COPYTRAILS;
  const std::string machineName = convert_machine_type(MACHINETYPE);
  if (!resize_lasso_trails(work, *image, op.rect, op.angle, common->COPYROTATIONTYPE, common->ROTATION_TYPE,
                           machineName, op.flipType)) {
    LOG(ERROR) << "resize_lasso_trails error";
    return undo.fail();
  }
  const int layer = convert_layer(op.slayer);
  common->COPY_LASSO_TRAIL = generate_control_trail(controlNumber, op.operation, op.ipage, op.slayer, {});
  std::vector<int32_t> numbers;
  std::vector<TrailContainer> pasted =
      generate_new_lasso_trails(common, work, common->COPY_LASSO_TRAIL, op.ipage, layer, numbers, 98, 0, op.operation);
  common->PAGETRAILS.push_back(common->COPY_LASSO_TRAIL);
  common->REGIONALLAYER = op.slayer;
  common->REGIONALTRAILS = std::move(pasted);
  common->REGIONALROTATIONTYPE = common->ROTATION_TYPE;
  common->REGIONAL_LASSO_TRAIL = common->COPY_LASSO_TRAIL;
  common->REGIONAL_LASSO_TRAIL.layer = layer;
  MOVEOBJECT move;
  const std::vector<FlagRect> noAreas;
  if (!move.begin2ShiftTrails(common->REGIONALTRAILS, noAreas, image, nullptr, TITLE_AT_LEFT)) {
    LOG(ERROR) << "begin2ShiftTrails error";
    return undo.fail();
  }
  common->SHADOW_RECT_CV = lasso_step::round_rect(move.getShiftTrailsRealPosition());
  LOG(INFO) << "SHADOW_RECT_CV:" << lasso_step::bracket(common->SHADOW_RECT_CV);
  common->clean_restore_list();
  common->UNSAVED_STEPS += 1;
  return true;
}

bool writeSticker(QvCommon* common, const LassoOperate& op) {
  const std::string machineName = convert_machine_type(MACHINETYPE);
  const int rotation = common->REGIONALROTATIONTYPE;
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  std::vector<TrailContainer> work = common->REGIONALTRAILS;
  ImagePtr page(size.width > 0 && size.height > 0 ? kelvoCreateImage(size.width, size.height, 1, 255) : nullptr,
                destroyImage);
  if (!page) {
    LOG(ERROR) << "kelvoCreateImage malloc faild";
    return false;
  }
  const cv::Rect r = get_shift_trails_rect(work, page.get());
  // The picture is as large as the rectangle: one that no sticker can hold
  // is refused before it is made.
  if (!sticker_rect_fits(r)) {
    LOG(ERROR) << "sticker rect out of range:" << lasso_step::bracket(r);
    return false;
  }
  const cv::Rect origin(0, 0, r.width, r.height);
  if (!resize_lasso_trails(work, *page, origin, 0, rotation, rotation, machineName, op.flipType)) {
    LOG(ERROR) << "resize_lasso_trails error";
    return false;
  }
  ModiShadow modi = make_modi_shadow(op, 1000);
  for (TrailContainer& t : work) {
    TrailContainer before;
    TrailContainer after;
    if (!generate_shadow_process_trail(common, page.get(), t, before, after, modi)) {
      LOG(ERROR) << "generate_shadow_process_trail error";
      return false;
    }
  }
  redrawTrails(page.get(), work, common->REGIONALLAYER, nullptr, cv::Point(0, 0), false, true);
  cv::Mat picture(r.height, r.width, CV_8UC1, cv::Scalar(255));
  const int w = std::min(r.width, static_cast<int>(page->width));
  const int h = std::min(r.height, static_cast<int>(page->height));
  if (w > 0 && h > 0) cimage2Mat(page.get())(cv::Rect(0, 0, w, h)).copyTo(picture(cv::Rect(0, 0, w, h)));
  if (QvFileCreate().create_sticker(op.linkDstPath, MACHINETYPE, picture, work, origin, rotation) != 0) {
    LOG(ERROR) << "create_sticker error";
    return false;
  }
  return true;
}

bool loadSticker(QvCommon* common, const LassoOperate& op) {
  const std::string& path = op.linkDstPath;
  QvfileLoad load;
  Fileindex index;
  if (load.load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return false;
  }
  Filefeature feature;
  if (load.load_filefeature(path, index, feature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return false;
  }
  const int rotation = load.get_sticker_rotation(index);
  std::vector<TrailContainer> trails;
  if (load.get_sticker_trails(path, index, trails) != 0) {
    LOG(ERROR) << "get_sticker_trails error";
    return false;
  }
  if (trails.empty()) {
    LOG(ERROR) << "no sticker trails exist";
    return false;
  }
  const CIMAGESIZE source = get_cimagesize(rotation, feature.fetch_machine_type());
  const CIMAGESIZE device = get_cimagesize(rotation, convert_machine_type(MACHINETYPE));
  if (!lasso_step::scale_trails_to_page(trails, source, device)) return false;
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  if (!lasso_step::float_as_region(common, trails, op, rotation)) return false;
  common->REGIONALLAYER = op.slayer;
  CIMAGE header = lasso_step::page_header(common, MACHINETYPE);
  common->RECT_CV = get_shift_trails_rect(common->REGIONALTRAILS, &header);
  if (!lasso_step::begin_region_move(common, image)) return false;
  if (!keep_lasso_backup_image(common, image)) {
    LOG(ERROR) << "Failed to copy_cimage";
    return false;
  }
  lasso_step::log_region_counts(common);
  return true;
}

}  // namespace

namespace lasso_step {

bool float_as_region(QvCommon* common, std::vector<TrailContainer>& trails, const LassoOperate& op,
                     int regionRotation) {
  if (!has_free_trailnuminpage(common->PAGETRAILS, trails.size() + 1)) return false;
  common->REGIONALTRAILS.clear();
  common->OUTREGIONALTRAILS.clear();
  common->REGIONAL_LASSO_TRAIL.m_controlNums.clear();
  std::vector<int32_t> numbers;
  std::vector<TrailContainer> renumbered =
      generate_new_lasso_trails(common, trails, common->REGIONAL_LASSO_TRAIL, op.ipage, convert_layer(op.slayer),
                                numbers, 97, 0, op.operation);
  // After the copies, which the room asked for above leaves a number for.
  int control = 0;
  if (!next_trailnuminpage(renumbered, control)) return false;
  common->REGIONAL_LASSO_TRAIL =
      generate_control_trail(control, op.operation, op.ipage, op.slayer, common->REGIONAL_LASSO_TRAIL.m_controlNums);
  common->REGIONALTRAILS = std::move(renumbered);
  common->OUTREGIONALTRAILS = common->PAGETRAILS;
  common->REGIONALROTATIONTYPE = regionRotation;
  return true;
}

bool begin_region_move(QvCommon* common, CIMAGE* image) {
  const std::vector<FlagRect> noAreas;
  if (!common->MOVE_OBJECT.begin2ShiftTrails(common->REGIONALTRAILS, noAreas, image, nullptr, TITLE_AT_LEFT)) {
    LOG(ERROR) << "begin2ShiftTrails error";
    return false;
  }
  return true;
}

bool scale_trails_to_page(std::vector<TrailContainer>& trails, const CIMAGESIZE& source, const CIMAGESIZE& device) {
  if (source.width < 1 || device.width < 1) {
    LOG(ERROR) << "error rotation type";
    return false;
  }
  if (source.width == device.width) return true;
  const double k = static_cast<double>(device.width) / source.width;
  resizeTrailsSamplePoints(trails, k);
  resizeTrailsContours(trails, k);
  resize_trails_shadow(trails, device, MACHINETYPE, k);
  change_trails_redrawwidth_redrawheight_renderflag_filterflag(trails, device.width, device.height, true, false);
  return true;
}

}  // namespace lasso_step

void flip_single_picture_trail(TrailContainer& trail, int flipType) {
  if (flipType < 1 || flipType > 3) return;
  std::vector<TrailContainer> one{trail};
  flip_bitmap_trails_in_container(one, static_cast<FlipType>(flipType - 1));
  trail = std::move(one.front());
}

bool keep_lasso_backup_image(QvCommon* common, CIMAGE* layerImage) {
  if (common == nullptr || layerImage == nullptr) return false;
  CIMAGE*& backup = common->REFUNDCIMAGE;
  if (backup == nullptr || backup->width != layerImage->width || backup->height != layerImage->height ||
      backup->depth != layerImage->depth) {
    free_cimage(backup);
    backup = kelvoCreateImage(layerImage->width, layerImage->height, layerImage->depth, 255);
    if (backup == nullptr) return false;
  }
  return copy_cimage(layerImage, backup, -1);
}

bool unhide_and_redraw_lasso_trails(QvCommon* common, const LassoOperate& op) {
  (void)op;
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("unhide_and_redraw_lasso_trails", undo, [&] { return unhideRegion(common); });
}

bool insert_lasso_picture(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("insert_lasso_picture", undo, [&] { return insertPicture(common, op, undo); });
}

bool replace_lasso_picture(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("replace_lasso_picture", undo, [&] { return replacePicture(common, op, undo); });
}

bool copy_region_to_copy_buffer(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("copy_region_to_copy_buffer", undo, [&] { return copyRegion(common, op); });
}

bool picture_to_copy_buffer(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("picture_to_copy_buffer", undo, [&] { return pictureToCopyBuffer(common, op); });
}

bool cut_lasso_region_to_copy_buffer(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("cut_lasso_region_to_copy_buffer", undo, [&] { return cutRegion(common, op, undo); });
}

bool paste_lasso_copy_buffer(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("paste_lasso_copy_buffer", undo, [&] { return pasteCopyBuffer(common, op, undo); });
}

bool write_lasso_sticker(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("write_lasso_sticker", undo, [&] { return writeSticker(common, op); });
}

bool load_lasso_sticker(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("load_lasso_sticker", undo, [&] { return loadSticker(common, op); });
}

bool lasso_pictures_and_stickers(QvCommon* common, const LassoOperate& op) {
  switch (op.operation) {
    case 17:
      return unhide_and_redraw_lasso_trails(common, op);
    case 20:
      return insert_lasso_picture(common, op);
    case 21:
      return replace_lasso_picture(common, op);
    case 23:
      return write_lasso_sticker(common, op);
    case 24:
      return load_lasso_sticker(common, op);
    case 60:
      return insert_lasso_picture(common, op) && copy_region_to_copy_buffer(common, op);
    case 61:
      return replace_lasso_picture(common, op) && copy_region_to_copy_buffer(common, op);
    case 62:
      return unhide_and_redraw_lasso_trails(common, op) && copy_region_to_copy_buffer(common, op);
    case 63:
      return picture_to_copy_buffer(common, op);
    case 64:
    case 65:
      return cut_lasso_region_to_copy_buffer(common, op);
    case 66:
      return paste_lasso_copy_buffer(common, op);
    default:
      return false;
  }
}
