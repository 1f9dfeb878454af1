// Lasso requests: reading JniOperateTrails into a LassoOperate, and the
// dispatcher that runs one step on the note context's lasso state. The steps
// of the selection itself (transform, paste, copy, cut, delete) live here;
// pictures, stickers, text boxes, digests and shapes in their own units.
#include "qv_lasso/qv_lasso_operation.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "qv_lasso_step_internal.h"
#include "tools/ulog.h"

namespace {

// ---- Reading the Java record.

std::string stringField(JNIEnv* env, jobject object, jfieldID field) {
  // Each GetObjectField creates a JNI local reference. The record has many string fields, so the
  // reference is released at once instead of piling up until the native call returns.
  auto text = static_cast<jstring>(env->GetObjectField(object, field));
  std::string value = jstring2str(env, text);
  if (text != nullptr) env->DeleteLocalRef(text);
  return value;
}

// Appends to points and keeps what was read if the list throws. JNI forbids most calls while an
// exception is pending, so each list call is checked before the next one is made.
void readPoints(JNIEnv* env, jobject list, std::vector<cv::Point>& points) {
  const jint size = env->CallIntMethod(list, g_jni_list_method_size);
  if (env->ExceptionCheck()) return;
  for (jint i = 0; i < size; ++i) {
    jobject point = env->CallObjectMethod(list, g_jni_list_method_get, i);
    if (env->ExceptionCheck()) return;
    // Null elements are skipped, so the result can be shorter than the Java list.
    if (point == nullptr) continue;
    points.emplace_back(env->GetIntField(point, g_jni_point_field_x), env->GetIntField(point, g_jni_point_field_y));
    // Released per element, because a long list could otherwise exhaust the local reference table.
    env->DeleteLocalRef(point);
  }
}

// ---- The frame of a step.

using lasso_step::UndoEntry;

// Called as the last act of a transform, cut or delete, after any page save, so a step that fails
// on the way is not counted as unsaved work.
void succeed(QvCommon& common) {
  common.clean_restore_list();
  ++common.UNSAVED_STEPS;
}

bool savePage(QvCommon& common, const LassoOperate& op, const std::string& layer) {
  QvfileChange change;
  if (!change.save_note_page(&common, op.sFilePath, op.ipage, layer, common.PAGETRAILS, MACHINETYPE,
                             common.ROTATION_TYPE, false)) {
    LOG(ERROR) << "save_note_page error. layer:" << layer;
    return false;
  }
  return true;
}

// Matches strokes by their number in the page and overwrites whatever status they had. An empty
// list returns at once, which is how transform steps that hide nothing pass through.
void setStatus(std::vector<TrailContainer>& trails, const std::vector<int32_t>& numbers, int status) {
  if (numbers.empty()) return;
  const std::unordered_set<int32_t> wanted(numbers.begin(), numbers.end());
  for (TrailContainer& trail : trails) {
    if (wanted.count(trail.m_trailNumInPage) != 0) trail.m_trailStatus = status;
  }
}

// ---- Transform core: steps 1, 2, 3, 5, 6, 7, 9 to 13 and 25.

struct TransformRow {
  bool fromCopy;     // S: COPYTRAILS, else REGIONALTRAILS
  bool copyControl;  // Q: COPY_LASSO_TRAIL, else REGIONAL_LASSO_TRAIL
  // When set, the strokes listed in the control stroke get status -5 before the new ones are made.
  bool hide;
  // Handed to generate_new_lasso_trails as the status for the new strokes.
  int copyStatus;
  // When set, the new strokes replace the current selection; otherwise REGIONALTRAILS and its
  // rotation stay as they were.
  bool regionUpdate;
};

// Codes 2 and 6 share one row; they differ in transformStep, where 6 skips the resize. The default
// serves 1 and 25 alone, because qv_lasso_process lets no code outside isTransformCode get here.
TransformRow transformRow(int code) {
  switch (code) {
    case 2: return {true, true, false, 97, true};
    case 3: return {true, true, false, 98, true};
    case 5: return {false, true, true, 97, true};
    case 6: return {true, true, false, 97, true};
    case 7: case 10: case 12: return {false, false, true, 97, false};
    case 9: case 11: case 13: return {false, false, false, 97, false};
    default: return {false, false, true, 97, true};  // 1 and 25
  }
}

// Works on a copy of the source strokes: resize, fill in the control stroke, hide the originals,
// filter titles or links, create and draw the new strokes, then update the selection. It may
// return false at any point, and qv_lasso_process then fails the undo entry.
bool transformStep(QvCommon& common, LassoOperate& op, UndoEntry& undo) {
  const int code = op.operation;
  const TransformRow row = transformRow(code);
  // Numbers for the copies and the control stroke, before anything changes
  // (the title and link steps may drop some of the copies: the room asked
  // for is that of all of them).
  const size_t copies = (row.fromCopy ? common.COPYTRAILS : common.REGIONALTRAILS).size();
  if (!has_free_trailnuminpage(common.PAGETRAILS, copies + 1)) return false;
  // Comes after the number check, so a step refused for lack of numbers pushes nothing.
  undo.push(common.REFUNDCIMAGE);
  QvfileLoad load;
  ModiShadow shadow = make_modi_shadow(op, load.get_page_orientation(op.sFilePath, op.ipage));
  if (code >= 10 && code <= 13) LOG(INFO) << "cancel title or link";
  if (code == 1 || code == 25) {
    LOG(INFO) << "move, dst rect:" << lasso_step::bracket(op.rect) << " angle:" << op.angle
              << " regional rotate:" << common.REGIONALROTATIONTYPE << " rotate:" << common.ROTATION_TYPE
              << (code == 1 ? " flip_type:" + std::to_string(op.flipType) : std::string());
  }
  CIMAGE header = lasso_step::page_header(&common, MACHINETYPE);
  const std::string machine = convert_machine_type(MACHINETYPE);
  // A copy, so that COPYTRAILS keeps its own size and the same strokes can be pasted again with
  // another target rectangle.
  std::vector<TrailContainer> work = row.fromCopy ? common.COPYTRAILS : common.REGIONALTRAILS;
  // The rotation must come from the same source as the strokes, or the resize would turn them from
  // the wrong frame.
  const int sourceRotation = row.fromCopy ? common.COPYROTATIONTYPE : common.REGIONALROTATIONTYPE;
  // Code 6 keeps the strokes in the frame they were copied in, which is why the selection takes
  // over COPYROTATIONTYPE further down.
  if (code != 6 && !resize_lasso_trails(work, header, op.rect, op.angle, sourceRotation, common.ROTATION_TYPE,
                                        machine, op.flipType)) {
    LOG(ERROR) << "resize_lasso_trails error";
    return false;
  }
  int layerNumber = -1;
  CIMAGE* image = common.determine_cimage_and_seq(layerNumber, op.slayer);
  if (image == nullptr) {
    LOG(ERROR) << "lasso layer image missing. layer:" << op.slayer;
    return false;
  }
  // A reference, not a copy: the values set here stay in the shared control stroke after the step,
  // and the page gets its own copy at the end.
  TrailContainer& control = row.copyControl ? common.COPY_LASSO_TRAIL : common.REGIONAL_LASSO_TRAIL;
  // For code 5 the rectangle before the move is measured on the strokes just resized; the other
  // codes use RECT_CV, which copyStep also sets.
  control.m_beforeShiftRect = code == 5 ? get_shift_trails_rect(work, &header) : common.RECT_CV;
  control.m_beforeShiftAngle = 0;
  control.m_afterShiftRect = op.rect;
  control.m_afterShiftAngle = op.angle;
  control.m_copy = code;
  // Empty unless the row hides. The same list goes to generate_new_lasso_trails, so hidden strokes
  // and the list it receives agree.
  std::vector<int32_t> numbers = row.hide ? control.m_controlNums : std::vector<int32_t>();
  setStatus(common.PAGETRAILS, numbers, -5);

  // Set once a title or link has been erased from the file; it decides whether the page is saved
  // at the end.
  bool changed = false;
  // Codes 10 and 11 filter titles, 12 and 13 links. Of each pair, the even code also erases the
  // module from the file, while the odd one just leaves the stroke out.
  if (code >= 10 && code <= 13) {
    qv_trail_operate operate;
    std::vector<TrailContainer> kept;
    kept.reserve(work.size());
    for (TrailContainer& trail : work) {
      if ((code == 10 || code == 11) && is_titletrail(trail)) {
        if (code == 10) {
          if (!operate.process_title_by_trail(&common, op.sFilePath, op.ipage, trail, 0, false, MACHINETYPE,
                                              common.ROTATION_TYPE)) {
            LOG(ERROR) << "process_title_by_trail error";
            return false;
          }
          changed = true;
        }
        // Left out of kept, so no new stroke is made from it. With code 10, one title and two pen
        // strokes, the title is erased and two strokes go on.
        continue;
      }
      if ((code == 12 || code == 13) && is_linktrail(trail)) {
        if (code == 12) {
          if (!operate.process_link_by_trail(&common, op.sFilePath, op.ipage, trail, 0, false, MACHINETYPE,
                                             common.ROTATION_TYPE)) {
            LOG(ERROR) << "process_link_by_trail error";
            return false;
          }
          changed = true;
        }
        continue;
      }
      // Moving out of work is fine because work is replaced as a whole right after the loop.
      kept.push_back(std::move(trail));
    }
    work = std::move(kept);
  }

  std::vector<TrailContainer> fresh =
      generate_new_lasso_trails(&common, work, control, op.ipage, layerNumber, numbers, row.copyStatus, 0, code);
  // Reserves room for the new strokes and the control stroke at once, so adding that many does not
  // move the strokes already in PAGETRAILS.
  common.PAGETRAILS.reserve(common.PAGETRAILS.size() + fresh.size() + 1);
  // Only selects the wording of the error below.
  const bool regionStep = code == 1 || code == 2 || code == 3 || code == 25;
  for (TrailContainer& trail : fresh) {
    if (!lasso_operate_with_shadow(image, trail, code, op.sFilePath, op.ipage, &common, shadow, changed)) {
      LOG(ERROR) << (regionStep ? "lasso_operate_with_shadow error" : "lassoMoveTrailForTitle error");
      return false;
    }
  }
  // Added after every new stroke has gone through, so a failure in the loop does not leave this
  // control stroke behind.
  common.PAGETRAILS.push_back(control);

  if (row.regionUpdate) {
    common.REGIONALTRAILS = fresh;
    // Code 6 did no resize, so its strokes are still in the rotation of the copy; all others have
    // been brought to the current one.
    common.REGIONALROTATIONTYPE = code == 6 ? common.COPYROTATIONTYPE : common.ROTATION_TYPE;
    // Must come before the layer is set: the assignment replaces the whole control stroke and
    // would put back the copied layer number.
    if (row.copyControl) common.REGIONAL_LASSO_TRAIL = common.COPY_LASSO_TRAIL;
    common.REGIONAL_LASSO_TRAIL.layer = layerNumber;
    common.REGIONALLAYER = op.slayer;
    // Code 3 takes the shadow rectangle from the shift object, which has to be started with the
    // new strokes before its position is asked for. The other codes measure the strokes directly.
    if (code == 3) {
      std::vector<FlagRect> noAreas;
      if (!common.MOVE_OBJECT.begin2ShiftTrails(common.REGIONALTRAILS, noAreas, &header, nullptr, TITLE_AT_LEFT)) {
        LOG(ERROR) << "begin2ShiftTrails error";
        return false;
      }
      common.SHADOW_RECT_CV = lasso_step::round_rect(common.MOVE_OBJECT.getShiftTrailsRealPosition());
    } else {
      common.SHADOW_RECT_CV = get_shift_trails_real_rect(common.REGIONALTRAILS, &header);
    }
    LOG(INFO) << "SHADOW_RECT_CV:" << lasso_step::bracket(common.SHADOW_RECT_CV);
    lasso_step::log_region_counts(&common);
  }
  redrawTrails(image, common.PAGETRAILS, op.slayer, nullptr, cv::Point(0, 0), false, true);
  // Saving comes before succeed, so a failed save makes the step fail and leaves the step count
  // unchanged.
  if (changed && !savePage(common, op, op.slayer)) return false;
  succeed(common);
  return true;
}

// ---- Copy and cut: steps 4, 15 and 16.

// Titles and links of the listed page strokes leave the file; whether a
// title, link or text box was among them. The strokes get `status`.
bool dropListedModules(QvCommon& common, const LassoOperate& op, const std::vector<int32_t>& numbers, int status,
                       bool& pageChanged) {
  // A set, since every stroke on the page is looked up in it.
  const std::unordered_set<int32_t> wanted(numbers.begin(), numbers.end());
  qv_trail_operate operate;
  for (TrailContainer& trail : common.PAGETRAILS) {
    if (wanted.count(trail.m_trailNumInPage) == 0) continue;
    // A stroke with a negative status skips the module handling but still gets the new status. The
    // module calls would find no rectangle for it anyway.
    if (trail.m_trailStatus >= 0) {
      if (is_titletrail(trail)) {
        // Has to run while the status is still 0 or more; with the new status already set, the
        // search would compare an all-zero rectangle and miss the title.
        if (!operate.process_title_by_trail(&common, op.sFilePath, op.ipage, trail, 0, false, MACHINETYPE,
                                            common.ROTATION_TYPE)) {
          LOG(ERROR) << "process_title_by_trail error";
          return false;
        }
        pageChanged = true;
      } else if (is_linktrail(trail)) {
        if (!operate.process_link_by_trail(&common, op.sFilePath, op.ipage, trail, 0, false, MACHINETYPE,
                                           common.ROTATION_TYPE)) {
          LOG(ERROR) << "process_link_by_trail error";
          return false;
        }
        pageChanged = true;
      } else if (is_textboxtrail(trail)) {
        // A text box has no module to erase here; it only asks for the page to be saved.
        pageChanged = true;
      }
    }
    trail.m_trailStatus = status;
  }
  return true;
}

// Puts the selection, resized to the target rectangle, into the COPY state that the paste steps
// read. Code 4 also removes the originals from the page, and code 16 is the one that pushes no
// undo entry. The COPY fields are written last, so a failed step keeps the former copy.
bool copyStep(QvCommon& common, LassoOperate& op, UndoEntry& undo) {
  const int code = op.operation;
  // The cut's control stroke is numbered before anything changes.
  int cutNumber = 0;
  if (code == 4 && !next_trailnuminpage(common.PAGETRAILS, cutNumber)) return false;
  if (code != 16) undo.push(common.REFUNDCIMAGE);
  CIMAGE header = lasso_step::page_header(&common, MACHINETYPE);
  // Turns the selection itself, not a copy, to the current page rotation. REGIONALROTATIONTYPE
  // must be updated right after, or the next step would turn the strokes again.
  if (!adapt_trails_to_cimagesize(common.REGIONALROTATIONTYPE, common.ROTATION_TYPE, MACHINETYPE,
                                  common.REGIONALTRAILS, header)) {
    LOG(ERROR) << "adapt_trails_to_cimagesize error";
    return false;
  }
  common.REGIONALROTATIONTYPE = common.ROTATION_TYPE;
  const std::string machine = convert_machine_type(MACHINETYPE);
  // From here on the selection keeps its size and only this copy is scaled.
  std::vector<TrailContainer> work = common.REGIONALTRAILS;
  if (!resize_lasso_trails(work, header, op.rect, op.angle, common.REGIONALROTATIONTYPE, common.ROTATION_TYPE,
                           machine, op.flipType)) {
    LOG(ERROR) << "resize_lasso_trails error";
    return false;
  }
  std::vector<FlagRect> noAreas;
  if (!common.MOVE_OBJECT.begin2ShiftTrails(work, noAreas, &header, nullptr, TITLE_AT_LEFT)) {
    LOG(ERROR) << "begin2ShiftTrails error";
    return false;
  }
  for (TrailContainer& trail : work) {
    resize_shadowtrail(&common, trail);
    // One stroke below the minimum refuses the whole step. The check runs before the cut, so
    // nothing has left the page or the file by then.
    if (is_shadowtrail_less_than_minsize(trail, common.ROTATION_TYPE, machine)) {
      LOG(INFO) << "ShadowTrail w h less than minsize. rotation type:" << common.ROTATION_TYPE;
      return false;
    }
  }
  if (code == 4) {
    // A copy, so the selection's control stroke keeps its own code and number; that unchanged one
    // becomes COPY_LASSO_TRAIL below.
    TrailContainer cut = common.REGIONAL_LASSO_TRAIL;
    cut.m_copy = 4;
    cut.m_trailNumInPage = cutNumber;
    common.PAGETRAILS.push_back(cut);
    bool pageChanged = false;
    // The listed strokes get -3 here, against -16 in a delete, so the two kinds of removal stay
    // distinguishable.
    if (!dropListedModules(common, op, cut.m_controlNums, -3, pageChanged)) return false;
    if (pageChanged) {
      QvfileChange change;
      if (!change.save_note_page(&common, op.sFilePath, op.ipage, "MAINLAYER", common.PAGETRAILS, MACHINETYPE,
                                 common.ROTATION_TYPE, false)) {
        LOG(ERROR) << "save_note_page error";
        return false;
      }
    }
    succeed(common);
  } else if (code == 15) {
    // Code 15 puts no stroke on the page here and does not call succeed. Its undo entry goes
    // through fail although the step itself returns true.
    undo.fail();
  }
  common.COPY_LASSO_TRAIL = common.REGIONAL_LASSO_TRAIL;
  common.COPYLAYER = common.REGIONALLAYER;
  // Empties work, so the rectangles below are measured on COPYTRAILS.
  common.COPYTRAILS = std::move(work);
  common.COPYROTATIONTYPE = common.ROTATION_TYPE;
  common.SHADOW_RECT_CV = get_shift_trails_real_rect(common.COPYTRAILS, &header);
  common.RECT_CV = get_shift_trails_rect(common.COPYTRAILS, &header);
  // RECT_CV is also what a later transform records as the rectangle before the move, so both must
  // describe the same strokes.
  common.COPY_RECT_CV = common.RECT_CV;
  LOG(INFO) << (code == 16 ? "after LASSOED_OR_SELECT_TRAILS_COPY_COPYSTATUS COPY_RECT_CV:"
                           : "after SELECTED_CUT_TRAIL_COPYSTATUS|TO_BE_PASTED_TRAILS_CUT_COPYSTATUS  COPY_RECT_CV:")
            << lasso_step::bracket(common.COPY_RECT_CV) << " shadowRectCV:" << lasso_step::bracket(common.SHADOW_RECT_CV);
  return true;
}

// ---- Delete: step 14.

bool deleteStep(QvCommon& common, LassoOperate& op, UndoEntry& undo) {
  int number = 0;
  // The number is taken first, so a page with none left refuses the delete before the undo entry
  // or any stroke is touched.
  if (!next_trailnuminpage(common.PAGETRAILS, number)) return false;
  undo.push(common.REFUNDCIMAGE);
  int layerNumber = -1;
  CIMAGE* image = common.determine_cimage_and_seq(layerNumber, op.slayer);
  if (image == nullptr) {
    LOG(ERROR) << "lasso layer image missing. layer:" << op.slayer;
    return false;
  }
  // A copy, so the selection's control stroke is not turned into a delete record.
  TrailContainer removal = common.REGIONAL_LASSO_TRAIL;
  removal.m_copy = 14;
  removal.m_trailNumInPage = number;
  common.PAGETRAILS.push_back(removal);
  bool pageChanged = false;
  // Gives the listed strokes -16 and reports whether a title, link or text box was among them. It
  // must precede the redraw, which would otherwise still see them with their old status.
  if (!dropListedModules(common, op, removal.m_controlNums, -16, pageChanged)) return false;
  const std::string layer = common.REGIONALLAYER;
  redrawTrails(image, common.PAGETRAILS, layer, nullptr, cv::Point(0, 0), false, true);
  if (pageChanged && !savePage(common, op, layer)) return false;
  succeed(common);
  return true;
}

// These codes, the two sets below and the codes 4, 14, 15 and 16 do not overlap, so the order of
// the tests in the dispatcher does not change the result. Code 8 is in none of them.
bool isTransformCode(int code) {
  return code == 1 || code == 2 || code == 3 || code == 5 || code == 6 || code == 7 || (code >= 9 && code <= 13) ||
         code == 25;
}

bool isPictureCode(int code) {
  return code == 17 || code == 20 || code == 21 || code == 23 || code == 24 || (code >= 60 && code <= 66);
}

bool isTextOrShapeCode(int code) {
  return code == 30 || code == 31 || (code >= 40 && code <= 43) || (code >= 50 && code <= 53);
}

}  // namespace

// Text and font come from sFontPath, sFullText and sShowText, not from the link text fields. The
// orientation is passed in because the request does not carry it; transformStep reads it from the
// file.
ModiShadow make_modi_shadow(const LassoOperate& op, int orientation) {
  ModiShadow shadow;
  shadow.titlechange = op.titlechange;
  shadow.titleStyle = op.titleStyle;
  shadow.linkchange = op.linkchange;
  shadow.linkStyle = op.linkStyle;
  shadow.linkDstPath = op.linkDstPath;
  shadow.linkDstPage = op.linkDstPage;
  shadow.linkType = op.linkType;
  shadow.linkThickness = op.linkThickness;
  shadow.fontSize = op.fontSize;
  shadow.fontPath = op.sFontPath;
  shadow.fullText = op.sFullText;
  shadow.showText = op.sShowText;
  shadow.orientation = orientation;
  return shadow;
}

// Has to be kept in line with the dispatcher when a code is added. The edges matter: 15 gives true
// and 16 false, 52 gives true and 53 false, and 8 lies in the gap.
bool lasso_operation_writes_file(int operation) {
  return (operation >= 1 && operation <= 7) || (operation >= 9 && operation <= 15) || operation == 23 ||
         operation == 25 || operation == 30 || operation == 31 || (operation >= 50 && operation <= 52);
}

// Fills op in place. common must not be null, as its offsets are read, and the cached field IDs
// must have been set up before. Object fields that are null in Java leave their part of op
// unchanged, so op should arrive freshly constructed.
void QvlassoProcess::qv_parse_jni_operate_trails(JNIEnv* env, jobject object, QvCommon* common, LassoOperate& op) {
  op.sFilePath = stringField(env, object, g_jni_operatetrails_field_sfilepath);
  op.angle = env->GetIntField(object, g_jni_operatetrails_field_angle);
  op.flipType = env->GetIntField(object, g_jni_operatetrails_field_fliptype);
  // Only the corner is shifted by the page offset, never the size: x 100 with OFFSET_X 20 becomes
  // 120, and the width stays.
  op.rect = cv::Rect(env->GetIntField(object, g_jni_operatetrails_field_rectx) + common->OFFSET_X,
                     env->GetIntField(object, g_jni_operatetrails_field_recty) + common->OFFSET_Y,
                     env->GetIntField(object, g_jni_operatetrails_field_rectwidth),
                     env->GetIntField(object, g_jni_operatetrails_field_rectheight));
  op.ipage = env->GetIntField(object, g_jni_operatetrails_field_ipage);
  op.slayer = stringField(env, object, g_jni_operatetrails_field_slayer);
  op.operation = env->GetIntField(object, g_jni_operatetrails_field_operation);
  LOG(INFO) << "operation:" << op.operation;
  // The conversion is skipped for a null field, so steps without a picture cost nothing here.
  if (jobject bitmap = env->GetObjectField(object, g_jni_operatetrails_field_bitmap_value)) {
    op.bitmap = bitmap_to_gray_pngstring(env, bitmap);
    env->DeleteLocalRef(bitmap);
  }
  if (jobject rect = env->GetObjectField(object, g_jni_operatetrails_field_bitmap_rect)) {
    op.bitmapRect = get_rect_info_java(env, rect);
    env->DeleteLocalRef(rect);
  }
  // The getter must match the declared Java type: JNI does not convert, and reading a float field
  // with GetIntField is undefined.
  op.bitmapAngle = env->GetFloatField(object, g_jni_operatetrails_field_bitmap_angle);
  op.titlechange = env->GetIntField(object, g_jni_operatetrails_field_titlechange);
  op.titleStyle = env->GetIntField(object, g_jni_operatetrails_field_titlestyle);
  op.linkchange = env->GetIntField(object, g_jni_operatetrails_field_linkchange);
  op.linkStyle = env->GetIntField(object, g_jni_operatetrails_field_linkstyle);
  op.linkDstPath = stringField(env, object, g_jni_operatetrails_field_linkdstpath);
  op.linkDstPage = env->GetIntField(object, g_jni_operatetrails_field_linkdstpage);
  op.linkType = env->GetIntField(object, g_jni_operatetrails_field_linktype);
  op.linkThickness = env->GetIntField(object, g_jni_operatetrails_field_linkthickness);
  if (jobject rect = env->GetObjectField(object, g_jni_operatetrails_field_linkrect)) {
    const cv::Rect r = get_rect_info_opencv(env, rect);
    // Shifted by the same offset as op.rect, so both rectangles lie in one frame.
    op.linkRect = cv::Rect(r.x + common->OFFSET_X, r.y + common->OFFSET_Y, r.width, r.height);
    env->DeleteLocalRef(rect);
  }
  op.linkFontSize = env->GetFloatField(object, g_jni_operatetrails_field_linkfontsize);
  op.linkFontPath = stringField(env, object, g_jni_operatetrails_field_linkfontpath);
  op.linkFullText = stringField(env, object, g_jni_operatetrails_field_linkfulltext);
  op.linkShowText = stringField(env, object, g_jni_operatetrails_field_linkshowtext);
  op.linkAnti = env->GetIntField(object, g_jni_operatetrails_field_linkanti);
  op.linkBold = env->GetIntField(object, g_jni_operatetrails_field_linkbold);
  op.linkItalic = env->GetIntField(object, g_jni_operatetrails_field_linkitalic);
  op.linkFileid = stringField(env, object, g_jni_operatetrails_field_linkfileid);
  op.linkPageid = stringField(env, object, g_jni_operatetrails_field_linkpageid);
  op.fontSize = env->GetFloatField(object, g_jni_operatetrails_field_fontsize);
  op.sFontPath = stringField(env, object, g_jni_operatetrails_field_fontpath);
  op.sFullText = stringField(env, object, g_jni_operatetrails_field_fulltext);
  op.sShowText = stringField(env, object, g_jni_operatetrails_field_showtext);
  op.text_digest_data = stringField(env, object, g_jni_operatetrails_field_text_digest_data);
  op.text_type = env->GetIntField(object, g_jni_operatetrails_field_text_type);
  op.text_color = env->GetIntField(object, g_jni_operatetrails_field_text_color);
  op.text_typeface = env->GetIntField(object, g_jni_operatetrails_field_text_typeface);
  op.letter_spacing = env->GetFloatField(object, g_jni_operatetrails_field_letter_spacing);
  op.line_spacing_extra = env->GetFloatField(object, g_jni_operatetrails_field_line_spacing_extra);
  op.line_spacing_multiplier = env->GetFloatField(object, g_jni_operatetrails_field_line_spacing_multiplier);
  op.text_align = env->GetIntField(object, g_jni_operatetrails_field_text_align);
  op.text_anti_alias = env->GetIntField(object, g_jni_operatetrails_field_text_anti_alias);
  op.text_bold = env->GetIntField(object, g_jni_operatetrails_field_text_bold);
  op.text_shadow_layer = env->GetIntField(object, g_jni_operatetrails_field_text_shadow_layer);
  op.text_vertical = env->GetIntField(object, g_jni_operatetrails_field_text_vertical);
  op.text_italics = env->GetIntField(object, g_jni_operatetrails_field_text_italics);
  op.text_frame_width_type = env->GetIntField(object, g_jni_operatetrails_field_text_frame_width_type);
  op.text_frame_width = env->GetIntField(object, g_jni_operatetrails_field_text_frame_width);
  op.text_frame_style = env->GetIntField(object, g_jni_operatetrails_field_text_frame_style);
  op.text_frame_stroke_color = env->GetIntField(object, g_jni_operatetrails_field_text_frame_stroke_color);
  op.text_frame_fill_color = env->GetIntField(object, g_jni_operatetrails_field_text_frame_fill_color);
  op.text_editable = env->GetIntField(object, g_jni_operatetrails_field_text_editable);
  op.geometry_pentype = env->GetIntField(object, g_jni_operatetrails_field_geometry_pentype);
  op.geometry_pencolor = env->GetIntField(object, g_jni_operatetrails_field_geometry_pencolor);
  op.geometry_penwidth = env->GetIntField(object, g_jni_operatetrails_field_geometry_penwidth);
  op.geometry_type = stringField(env, object, g_jni_operatetrails_field_geometry_type);
  if (jobject list = env->GetObjectField(object, g_jni_operatetrails_field_geometry_points)) {
    // Points, like the ellipse centre below, are stored as given, without the page offset.
    readPoints(env, list, op.geometry_points);
    env->DeleteLocalRef(list);
  }
  if (jobject center = env->GetObjectField(object, g_jni_operatetrails_field_geometry_ellipse_center_point)) {
    op.ellipseCenter = cv::Point(env->GetIntField(center, g_jni_point_field_x), env->GetIntField(center, g_jni_point_field_y));
    env->DeleteLocalRef(center);
  }
  op.ellipseMajorRadius = env->GetIntField(object, g_jni_operatetrails_field_geometry_ellipse_major_axis_radius);
  op.ellipseMinorRadius = env->GetIntField(object, g_jni_operatetrails_field_geometry_ellipse_minor_axis_radius);
  // A double, unlike op.angle, which is read as an int.
  op.ellipseAngle = env->GetDoubleField(object, g_jni_operatetrails_field_geometry_ellipse_angle);
}

// Picture, text and shape codes go to their own units before an undo entry exists here. The rest
// are checked first and then run through one guarded call, so a refused request changes nothing.
bool QvlassoProcess::qv_lasso_process(QvCommon* common, LassoOperate& op) {
  if (common == nullptr) {
    LOG(ERROR) << "lasso process: no note context";
    return false;
  }
  const int code = op.operation;
  if (isPictureCode(code)) return lasso_pictures_and_stickers(common, op);
  if (isTextOrShapeCode(code)) return lasso_texts_and_shapes(common, op);
  UndoEntry undo(common);
  // Only defined here and run after the checks below. The last return relies on them: once the
  // other codes are excluded, 14 is the only one left.
  const auto run = [&]() -> bool {
    if (isTransformCode(code)) return transformStep(*common, op, undo);
    if (code == 4 || code == 15 || code == 16) return copyStep(*common, op, undo);
    return deleteStep(*common, op, undo);
  };
  // Without this, an unknown code such as 8 would fall through to the delete step.
  if (!isTransformCode(code) && code != 4 && code != 14 && code != 15 && code != 16) {
    LOG(ERROR) << "lasso operation not a step:" << code;
    return false;
  }
  // A target of negative size would mirror the strokes through the resize
  // instead of scaling them; 0 keeps their size.
  if (code != 14 && (op.rect.width < 0 || op.rect.height < 0)) {
    LOG(ERROR) << "lasso dst rect error:" << lasso_step::bracket(op.rect);
    return false;
  }
  const bool done = lasso_step::guarded("qv_lasso_process", undo, run);
  // The one place where a false result from any step reaches the undo entry, so the steps can
  // simply return false without cleaning up themselves.
  if (!done) undo.fail();
  return done;
}
