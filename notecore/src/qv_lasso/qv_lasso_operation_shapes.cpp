// Lasso steps that build new kinds of strokes as the region: plain text
// boxes and digests (saved into the page at once), the strokes a made digest
// keeps, and geometry and five-star strokes.
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_trailsbuffer.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "qv_lasso_step_internal.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

using lasso_step::UndoEntry;

namespace {

constexpr const char* kDigestStrokesPrefix = "TEXTBOX_TRAILS";
constexpr const char* kFiveStarShape = "fiveStarsSignal";

TextboxInfo textboxInfo(const LassoOperate& op, int kind) {
  TextboxInfo info;
  info.font_size = op.fontSize;
  info.font_path = op.sFontPath;
  info.full_text = op.sFullText;
  info.digest_text = op.text_digest_data;
  info.text_type = kind;
  info.text_color = op.text_color;
  info.text_typeface = op.text_typeface;
  info.letter_spacing = op.letter_spacing;
  info.line_spacing_extra = op.line_spacing_extra;
  info.line_spacing_multiplier = op.line_spacing_multiplier;
  info.text_align = op.text_align;
  info.text_anti_alias = op.text_anti_alias;
  info.text_bold = op.text_bold;
  info.text_shadow_layer = op.text_shadow_layer;
  info.text_vertical = op.text_vertical;
  info.text_italics = op.text_italics;
  info.text_frame_width_type = op.text_frame_width_type;
  info.text_frame_width = op.text_frame_width;
  info.text_frame_style = op.text_frame_style;
  info.text_frame_stroke_color = op.text_frame_stroke_color;
  info.text_frame_fill_color = op.text_frame_fill_color;
  info.text_editable = op.text_editable;
  info.text_rect = op.rect;
  return info;
}

// The request's box and text; `rectError` is the step's message.
bool validBox(const LassoOperate& op, const char* rectError) {
  // The box must lie in the range a page can hold: past it the page and
  // digitiser arithmetic of the box would wrap.
  if (op.rect.width < 1 || op.rect.height < 1 || !pageHoldsRect(op.rect)) {
    LOG(ERROR) << rectError;
    return false;
  }
  if (op.sFullText.empty()) {
    LOG(ERROR) << "text_content_full is empty";
    return false;
  }
  // A size that is no finite number would be written into the page.
  if (!std::isfinite(op.fontSize)) {
    LOG(ERROR) << "text font size is not a number";
    return false;
  }
  return true;
}

// The region's strokes hidden (-5) and `added`, the page's last stroke,
// listed after them in a new control stroke of the step numbered after it
// (the step asked for the room of both), appended to the page.
void replaceRegion(QvCommon* common, const LassoOperate& op, const TrailContainer& added) {
  std::vector<int32_t> listed = common->REGIONAL_LASSO_TRAIL.m_controlNums;
  lasso_step::mark_listed(common->PAGETRAILS, listed, -5);
  listed.push_back(added.m_trailNumInPage);
  common->REGIONAL_LASSO_TRAIL =
      generate_control_trail(added.m_trailNumInPage + 1, op.operation, op.ipage, op.slayer, listed);
  common->PAGETRAILS.push_back(common->REGIONAL_LASSO_TRAIL);
}

// The end of the text-box and digest steps: the new strokes are the region,
// the layer is redrawn and the page saved.
bool finishTextRegion(QvCommon* common, const LassoOperate& op, CIMAGE* image, std::vector<TrailContainer> region,
                      UndoEntry& undo) {
  redrawTrails(image, common->PAGETRAILS, op.slayer, nullptr, cv::Point(0, 0), false, true);
  common->REGIONALTRAILS = std::move(region);
  common->OUTREGIONALTRAILS.clear();
  common->REGIONALLAYER = op.slayer;
  common->REGIONALROTATIONTYPE = common->ROTATION_TYPE;
  common->clean_restore_list();
  common->UNSAVED_STEPS += 1;
  if (!QvfileChange().save_note_page(common, op.sFilePath, op.ipage, op.slayer, common->PAGETRAILS, MACHINETYPE,
                                     common->ROTATION_TYPE, false)) {
    LOG(ERROR) << "save_note_page error. layer:" << op.slayer;
    return undo.fail();
  }
  lasso_step::log_region_counts(common);
  return true;
}

// The text link of a new digest, written to the note as its own module; on
// success `link` holds the link stroke appended to the page. The writer
// leaves its stroke drawn when the module write fails, so the page strokes,
// the main layer and the change counter are put back then.
bool makeDigestLink(QvCommon* common, const LassoOperate& op, std::vector<TrailContainer>& link) {
  const std::vector<TrailContainer> strokes = common->PAGETRAILS;
  const int32_t unsaved = common->UNSAVED_STEPS;
  CIMAGE* main = common->determine_cimage("MAINLAYER", MACHINETYPE, common->ROTATION_TYPE);
  std::vector<unsigned char> pixels;
  if (main != nullptr) pixels.assign(main->p, main->p + static_cast<size_t>(main->widthStep) * main->height);
  if (QvfileAdd().create_textlink(common, op.sFilePath, op.ipage, op.linkDstPath, op.linkDstPage, op.linkStyle,
                                  op.linkType, op.linkRect.x, op.linkRect.y, op.linkFontSize, op.linkFontPath,
                                  op.linkFullText, op.linkShowText, op.linkAnti, op.linkBold, op.linkItalic,
                                  op.linkFileid, op.linkPageid) == 0 &&
      common->PAGETRAILS.size() == strokes.size() + 1) {
    link.assign(1, common->PAGETRAILS.back());
    return true;
  }
  common->PAGETRAILS = strokes;
  common->UNSAVED_STEPS = unsaved;
  if (main != nullptr && !pixels.empty()) std::copy(pixels.begin(), pixels.end(), main->p);
  return false;
}

bool textbox(QvCommon* common, const LassoOperate& op, UndoEntry& undo) {
  if (op.text_type != 0) {
    LOG(ERROR) << "api only support plain_text(3): text_type:" << op.text_type;
    return false;
  }
  TextboxInfo info = textboxInfo(op, 0);
  LOG(INFO) << "font path:" << get_filename_by_split_path(op.sFontPath) << "font size:" << op.fontSize
            << "text rect:" << rect_to_string(info.text_rect);
  if (!validBox(op, "modi_textboxinfo.text_rect wrong")) return false;
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  const bool replacing = op.operation == 31;
  if (!has_free_trailnuminpage(common->PAGETRAILS, replacing ? 2 : 1)) return false;
  common->REGIONALLAYER = op.slayer;
  undo.push(replacing ? common->REFUNDCIMAGE : image);
  TrailContainer box;
  if (!qv_trail_operate().generate_textbox_trail(common->PAGETRAILS, MACHINETYPE, common->ROTATION_TYPE,
                                                 common->DRAWVERSION, box, op.ipage, op.slayer, op.operation, info)) {
    LOG(ERROR) << "generate_textbox_trail error";
    return undo.fail();
  }
  common->PAGETRAILS.push_back(box);
  if (replacing) replaceRegion(common, op, box);
  return finishTextRegion(common, op, image, {box}, undo);
}

bool digest(QvCommon* common, const LassoOperate& op, UndoEntry& undo) {
  if (op.text_type != 3 && op.text_type != 4) {
    LOG(ERROR) << "api only support quote_digest_text(3) create_digest_text(4): text_type:" << op.text_type;
    return false;
  }
  TextboxInfo info = textboxInfo(op, op.text_type);
  LOG(INFO) << "font path:" << get_filename_by_split_path(op.sFontPath) << " font size:" << op.fontSize
            << " text rect:" << rect_to_string(info.text_rect);
  if (!validBox(op, "textboxinfo.text_rect wrong")) return false;
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  // The digest and its control stroke, and for step 50 the text link before them.
  if (!has_free_trailnuminpage(common->PAGETRAILS, op.operation == 50 ? 3 : 2)) return false;
  common->REGIONALLAYER = op.slayer;
  undo.push(op.operation == 50 ? image : common->REFUNDCIMAGE);
  std::vector<TrailContainer> link;
  if (op.operation == 50) {
    if (op.linkStyle == 0) {
      LOG(INFO) << "this digest textbox does not contain a link";
    } else {
      LOG(INFO) << "this digest textbox does contain a link";
      if (!makeDigestLink(common, op, link)) {
        LOG(INFO) << "create_textlink failed";
        return undo.fail();
      }
    }
  }
  // Step 52 keeps the region's strokes in the digest it makes of them.
  const std::vector<TrailContainer> madeFrom = common->REGIONALTRAILS;
  TrailContainer made;
  if (!qv_trail_operate().generate_digest_trail(common->PAGETRAILS, MACHINETYPE, common->ROTATION_TYPE,
                                                common->DRAWVERSION, made, op.ipage, op.slayer, op.operation, info)) {
    LOG(ERROR) << "generate_digest_trail error";
    return undo.fail();
  }
  if (op.operation == 50) {
    common->PAGETRAILS.push_back(made);
    std::vector<int32_t> listed;
    for (const TrailContainer& t : link) listed.push_back(t.m_trailNumInPage);
    listed.push_back(made.m_trailNumInPage);
    common->REGIONAL_LASSO_TRAIL = generate_control_trail(made.m_trailNumInPage + 1, 50, op.ipage, op.slayer, listed);
    common->PAGETRAILS.push_back(common->REGIONAL_LASSO_TRAIL);
    link.push_back(made);
    return finishTextRegion(common, op, image, std::move(link), undo);
  }
  if (op.operation == 51) {
    if (common->REGIONAL_LASSO_TRAIL.m_controlNums.size() == 1 && !madeFrom.empty() &&
        is_create_digest_textbox(madeFrom.front())) {
      made.m_customString = madeFrom.front().m_customString;
    }
  } else {
    std::vector<TrailContainer> strokes = madeFrom;
    made.m_customString = generate_trails_buffer(strokes, kDigestStrokesPrefix, common->ROTATION_TYPE, MACHINETYPE);
  }
  common->PAGETRAILS.push_back(made);
  replaceRegion(common, op, made);
  return finishTextRegion(common, op, image, {made}, undo);
}

bool unpackDigest(QvCommon* common, const LassoOperate& op) {
  if (common->REGIONALTRAILS.size() != 1) {
    LOG(ERROR) << "lasso trail not only create_digest_trail";
    return false;
  }
  if (!is_create_digest_textbox(common->REGIONALTRAILS.front())) {
    LOG(ERROR) << "lasso trail not create_digest_trail";
    return false;
  }
  int rotation = 1000;
  int machine = 4;
  std::vector<TrailContainer> strokes =
      parse_trails_buffer(common->REGIONALTRAILS.front().m_customString, kDigestStrokesPrefix, rotation, machine);
  if (strokes.empty()) {
    LOG(ERROR) << "digest origin trails size is 0, error";
    return false;
  }
  const CIMAGESIZE source = get_cimagesize(rotation, convert_machine_type(machine));
  const CIMAGESIZE device = get_cimagesize(common->ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  if (!lasso_step::scale_trails_to_page(strokes, source, device)) return false;
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  if (!lasso_step::float_as_region(common, strokes, op, common->ROTATION_TYPE)) return false;
  common->REGIONALLAYER = op.slayer;
  CIMAGE header = lasso_step::page_header(common, MACHINETYPE);
  common->RECT_CV = get_shift_trails_rect(common->REGIONALTRAILS, &header);
  if (!lasso_step::begin_region_move(common, image)) return false;
  lasso_step::log_region_counts(common);
  return true;
}

bool geometry(QvCommon* common, const LassoOperate& op) {
  GeometryInfo info;
  info.pen_type = op.geometry_pentype;
  info.pen_color = op.geometry_pencolor;
  info.pen_width = op.geometry_penwidth;
  info.geometry_type = op.geometry_type;
  info.points = op.geometry_points;
  info.ellipse_center = op.ellipseCenter;
  info.ellipse_major_axis_radius = op.ellipseMajorRadius;
  info.ellipse_minor_axis_radius = op.ellipseMinorRadius;
  info.ellipse_angle = op.ellipseAngle;
  CIMAGE* image = common->determine_cimage(op.slayer, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr) return false;
  // Checked before the region's strokes are hidden, so a refused request
  // leaves the page as it was; the numbers too: the control stroke's
  // builder takes the next free one, the shape the one after and the
  // control stroke the third.
  if (!geometry_info_fits(info)) return false;
  int next = 0;
  if (!next_trailnuminpage(common->PAGETRAILS, next, 3)) return false;
  if (info.geometry_type == kFiveStarShape) {
    if (op.slayer != "MAINLAYER") {
      LOG(ERROR) << "fivestar trail must in mainlayer, layer:" << op.slayer;
      return false;
    }
    if (info.points.size() != 6) {
      LOG(ERROR) << "fivestar points size must be 6, parameter points size:" << info.points.size();
      return false;
    }
  }
  common->REGIONALLAYER = op.slayer;
  if (op.operation == 41) lasso_step::mark_listed(common->PAGETRAILS, common->REGIONAL_LASSO_TRAIL.m_controlNums, -5);
  TrailContainer shape;
  qv_trail_operate().generate_geometry_trail(shape, convert_machine_type(MACHINETYPE), common->ROTATION_TYPE,
                                             common->DRAWVERSION, op.ipage, op.slayer, next, info);
  if (!keep_lasso_backup_image(common, image)) {
    LOG(ERROR) << "copy cimage error";
    return false;
  }
  common->REGIONALTRAILS.clear();
  common->OUTREGIONALTRAILS.clear();
  if (op.operation != 41) common->REGIONAL_LASSO_TRAIL.m_controlNums.clear();
  TrailContainer control = generate_control_trail(next, op.operation, op.ipage, op.slayer,
                                                  common->REGIONAL_LASSO_TRAIL.m_controlNums);
  shape.m_trailNumInPage = next + 1;
  control.m_trailNumInPage = next + 2;
  control.penType = 4;
  control.m_contoursSrc.clear();
  control.m_renderFlag = 1;
  control.m_linkInfo = "none";
  control.m_linkImageString = "none";
  control.m_trailType = 0;
  control.m_copy = 0;
  common->REGIONAL_LASSO_TRAIL = std::move(control);
  common->REGIONALTRAILS.push_back(shape);
  common->OUTREGIONALTRAILS = common->PAGETRAILS;
  common->REGIONALROTATIONTYPE = common->ROTATION_TYPE;
  if (!lasso_step::begin_region_move(common, image)) return false;
  lasso_step::log_region_counts(common);
  return true;
}

}  // namespace

bool create_lasso_textbox(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("create_lasso_textbox", undo, [&] { return textbox(common, op, undo); });
}

bool create_lasso_digest(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("create_lasso_digest", undo, [&] { return digest(common, op, undo); });
}

bool unpack_lasso_digest(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  common->LASSO_LAYER = "MAINLAYER";
  UndoEntry undo(common);
  const bool done = lasso_step::guarded("unpack_lasso_digest", undo, [&] { return unpackDigest(common, op); });
  common->LASSO_IN_TRAILS.clear();
  common->LASSO_OUT_TRAILS.clear();
  common->LASSO_TRAIL.m_controlNums.clear();
  return done;
}

bool create_lasso_geometry(QvCommon* common, const LassoOperate& op) {
  if (common == nullptr) return false;
  UndoEntry undo(common);
  return lasso_step::guarded("create_lasso_geometry", undo, [&] { return geometry(common, op); });
}

bool lasso_texts_and_shapes(QvCommon* common, const LassoOperate& op) {
  switch (op.operation) {
    case 30:
    case 31:
      return create_lasso_textbox(common, op);
    case 40:
    case 41:
    case 42:
    case 43:
      return create_lasso_geometry(common, op);
    case 50:
    case 51:
    case 52:
      return create_lasso_digest(common, op);
    case 53:
      return unpack_lasso_digest(common, op);
    default:
      return false;
  }
}
