// Natives of PenniBrixNote for the lasso selection of the open page: the
// selection by a lasso stroke, its body rectangle, lifting it (or the copied
// selection) off its layer into a Java bitmap, redrawing the rest of the
// layer, and ending the shift. The operations on a selection go through
// operateTrails (qv_jni_lasso). None of these takes the note's FileLock.
#include <jni.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_jni/qv_trail_convert.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/getpointsrect.h"
#include "tools/moveoperation.h"
#include "tools/ulog.h"

namespace {

// Some helpers below take the machine by name, others, such as determine_cimage, take MACHINETYPE
// itself; this keeps the conversion in one place.
std::string machineName() { return convert_machine_type(MACHINETYPE); }

// The constructor takes position and size, not right and bottom edges.
jobject jniRect(JNIEnv* env, const cv::Rect& r) {
  return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, r.x, r.y, r.width, r.height);
}

// The four floats of a move rectangle, each to the nearest integer (ties to even).
cv::Rect nearest(const cv::Rect_<float>& r) {
  // Ties to even means 2.5 becomes 2 and 3.5 becomes 4. Sides are rounded separately, so the right
  // edge can differ from the rounded float edge: x 0.4 with width 10.4 ends at 10.8 but gives 0
  // and 10, ending at 10.
  return cv::Rect(static_cast<int>(std::nearbyint(r.x)), static_cast<int>(std::nearbyint(r.y)),
                  static_cast<int>(std::nearbyint(r.width)), static_cast<int>(std::nearbyint(r.height)));
}

// Selects the strokes of the open page inside LASSO_TRAIL on the named
// layer; on success they become the shift's selection and the rest of the
// page its other strokes. A failure keeps the previous selection.
bool selectByLasso(QvCommon& common, const std::string& layer) {
  // Looked up before anything is cleared, so an unknown layer leaves all the lasso state
  // untouched.
  CIMAGE* image = common.determine_cimage(layer, MACHINETYPE, common.ROTATION_TYPE);
  if (image == nullptr) return false;
  std::vector<TrailContainer>& in = common.LASSO_IN_TRAILS;
  std::vector<TrailContainer>& out = common.LASSO_OUT_TRAILS;
  in.clear();
  out.clear();
  // The numbers of the selected strokes are gathered in this list. Leftovers of an earlier
  // selection would otherwise count as selected.
  common.LASSO_TRAIL.m_controlNums.clear();
  if (common.TRIMMING_RECT_CV != cv::Rect(0, 0, 0, 0)) LOG(INFO) << "TRIMMING SELECT";
  // The steps run in a lambda called on the spot, so that each early return inside still passes
  // through the cleanup after it.
  const bool selected = [&] {
    std::vector<TrailContainer> notIn;
    findTrailsContourInBox(common.PAGETRAILS, common.LASSO_TRAIL, 0.95, notIn, false, 0, false, false);
    // Layer number 0 is the main layer; two switches of the shadow stroke selection are on only
    // there.
    const bool mainLayer = convert_layer(layer) == 0;
    // Has to run before the set below is built, because it is handed the same LASSO_TRAIL whose
    // m_controlNums that set copies.
    qv_trail_operate().selectline_shadow_trails(&common, common.LASSO_TRAIL, mainLayer, mainLayer, true, true);
    const std::set<int32_t> chosen(common.LASSO_TRAIL.m_controlNums.begin(), common.LASSO_TRAIL.m_controlNums.end());
    // Splits the page in one pass and keeps the page's stroke order in both halves. With strokes
    // 1, 2, 3, 4 and selected numbers 4, 2, 2, the inner list becomes 2, 4 and the outer 1, 3; the
    // set absorbs the duplicate.
    for (const TrailContainer& t : common.PAGETRAILS) (chosen.count(t.m_trailNumInPage) ? in : out).push_back(t);
    if (in.empty()) {
      LOG(ERROR) << "no trails selected";
      return false;
    }
    // The last step that can fail, placed before the first REGIONAL field is written. It also
    // prepares MOVE_OBJECT, from which getShiftTrailsRealPosition reads later.
    if (!common.MOVE_OBJECT.begin2ShiftTrails(in, {}, image, nullptr, TITLE_AT_LEFT)) {
      LOG(ERROR) << "begin2ShiftTrails error";
      return false;
    }
    // Copied while m_controlNums is still filled, so the kept lasso stroke carries the numbers of
    // its selection; the cleanup below empties only LASSO_TRAIL's own list.
    common.REGIONAL_LASSO_TRAIL = common.LASSO_TRAIL;
    // Read from LASSO_LAYER and not from the parameter, so callers must set LASSO_LAYER to the
    // same name before they call.
    common.REGIONALLAYER = common.LASSO_LAYER;
    // Swapping avoids copying the strokes. The previous selection lands in the working lists and
    // is dropped by the clearing below.
    common.REGIONALTRAILS.swap(in);
    common.OUTREGIONALTRAILS.swap(out);
    // The rotation at the time of selection is kept because the page may be turned before the
    // strokes are lifted; RECT_CV is later judged by this value.
    common.REGIONALROTATIONTYPE = common.ROTATION_TYPE;
    LOG(INFO) << "PAGETRAILS:" << common.PAGETRAILS.size() << " OUTREGIONALTRAILS:" << common.OUTREGIONALTRAILS.size()
              << " REGIONALTRAILS:" << common.REGIONALTRAILS.size();
    return true;
  }();
  in.clear();
  out.clear();
  common.LASSO_TRAIL.m_controlNums.clear();
  return selected;
}

// Counts go to the Java constructor by position, so their order here must follow its signature.
// Null comes back only when a Java object could not be made; an unsuccessful lift is an object
// with success false and zero counts.
jobject lassoInfo(JNIEnv* env, bool success, const TrailKindCounts& c) {
  jobject numbers = generate_empty_jni_list(env);
  if (numbers == nullptr) return nullptr;
  if (!qvjni::addNumbers(env, numbers, c.trail_nums)) {
    env->DeleteLocalRef(numbers);
    return nullptr;
  }
  jobject info = env->NewObject(g_jni_lassoinfo_class, g_jni_lassoinfo_method_init, jboolean(success ? 1 : 0),
                                c.lasso_links, c.picture_links, c.text_links, c.todo_links, c.titles, c.pictures,
                                c.plain_textboxes, c.quote_digests, c.create_digests, c.five_stars,
                                c.geometry_shapes, c.straight_lines, c.curves, c.circles, c.ellipses, c.polygons,
                                c.ordinary, numbers);
  env->DeleteLocalRef(numbers);
  return info;
}

// The three ways of lifting a selection into a bitmap.
enum class Lift { kShift, kSticker, kSelection };

// A white backup of the layer's size holding a copy of it; false when the
// copy failed.
bool backUpLayer(QvCommon& common, CIMAGE* layer) {
  // A reference to the pointer in common, so a newly made image replaces the shared backup and is
  // reused by later lifts of the same size.
  CIMAGE*& backup = common.REFUNDCIMAGE;
  // The null test must come first, as the other tests read through the pointer. Any difference in
  // width, height or depth means a new image.
  if (backup == nullptr || backup->width != layer->width || backup->height != layer->height || backup->depth != 1) {
    free_cimage(backup);
    backup = kelvoCreateImage(layer->width, layer->height, 1, 255);
  }
  return backup != nullptr && copy_cimage(layer, backup, -1);
}

// Draws only the selected strokes on a temporary page, colours it, cuts out the selection's
// rectangle and writes it to the Java bitmap. For a shift or sticker the real layer is then
// redrawn without those strokes. For the copied selection the layer stays as it is, and the copy
// becomes the current selection instead.
jobject liftSelection(JNIEnv* env, QvCommon& common, jobject jbitmap, const std::string& argumentLayer,
                      int convertType, Lift kind, const char* native) {
  const TrailKindCounts none;
  qvjni::NativeLog log(native);
  int next = 0;
  if (kind == Lift::kSelection) {
    // The copies are numbered on from the page, before anything changes.
    if (!next_trailnuminpage(common.PAGETRAILS, next, common.COPYTRAILS.size())) return lassoInfo(env, false, none);
    LOG(INFO) << "COPYLAYER:" << common.COPYLAYER << " COPYTRAILS SIZE:" << common.COPYTRAILS.size()
              << " COPY_RECT_CV:" << qvjni::rectText(common.COPY_RECT_CV);
  } else {
    LOG(INFO) << "REGIONALLAYER:" << common.REGIONALLAYER << " OUTREGIONALTRAILS:" << common.OUTREGIONALTRAILS.size()
              << " REGIONALTRAILS:" << common.REGIONALTRAILS.size() << " convert_type:" << convertType
              << " common->RECT_CV:" << qvjni::rectText(common.RECT_CV);
  }
  // Only created here; its pixels are locked near the end, after the drawing, so the refusals
  // before that leave the bitmap alone.
  qvjni::LockedBitmap bitmap(env, jbitmap);
  // The copied selection takes the place of the shift selection. It is assigned, not swapped, so
  // the copy remains available for another paste. OUTREGIONALTRAILS is not changed here.
  if (kind == Lift::kSelection) {
    common.REGIONALTRAILS = common.COPYTRAILS;
    common.REGIONAL_LASSO_TRAIL = common.COPY_LASSO_TRAIL;
    common.REGIONALLAYER = common.COPYLAYER;
    common.REGIONALROTATIONTYPE = common.COPYROTATIONTYPE;
    common.RECT_CV = common.COPY_RECT_CV;
  }
  // A copy is placed on the layer the caller names; the other lifts stay on the selection's own
  // layer and ignore argumentLayer.
  const std::string layerName = kind == Lift::kSelection ? argumentLayer : common.REGIONALLAYER;
  CIMAGE* layer = common.determine_cimage(layerName, MACHINETYPE, common.ROTATION_TYPE);
  if (layer == nullptr) return lassoInfo(env, false, none);
  // The backup is attempted for every kind, so it must stay left of the &&. Only a sticker lift
  // gives up when it fails.
  if (!backUpLayer(common, layer) && kind == Lift::kSticker) {
    LOG(ERROR) << "Failed to copy_cimage";
    return lassoInfo(env, false, none);
  }
  // A shift is drawn in the page's present rotation, the other two in the rotation the selection
  // was made in.
  const int rotation = kind == Lift::kShift ? common.ROTATION_TYPE : common.REGIONALROTATIONTYPE;
  CIMAGE* work = create_cimage_with_rotation_and_machine(machineName(), rotation);
  if (work == nullptr) {
    LOG(ERROR) << "create_cimage_with_rotation_and_machine error";
    return lassoInfo(env, false, none);
  }
  // Frees the temporary page on each return from here on, including the refusals.
  struct Free {
    CIMAGE*& image;
    ~Free() { free_cimage(image); }
  } freeWork{work};
  const cv::Rect rect = common.RECT_CV;
  cv::Point offset(0, 0);
  cv::Rect cut = rect;
  // A rectangle within the screen is drawn in place and cut where it lies. Otherwise the strokes
  // are moved so that its corner falls on the origin: for a rectangle at (-30, 40) of 200 by 100,
  // the offset is (30, -40) and the cut (0, 0, 200, 100).
  if (is_rect_within_screen_area_by_rotation(rect, common.REGIONALROTATIONTYPE)) {
    if (kind != Lift::kSelection) LOG(INFO) << "lasso area in CIMAGE";
  } else {
    if (kind != Lift::kSelection) LOG(INFO) << "lasso area out CIMAGE";
    offset = cv::Point(-rect.x, -rect.y);
    cut = cv::Rect(0, 0, rect.width, rect.height);
  }
  cut = format_rect_by_rotation(cut, common.REGIONALROTATIONTYPE, machineName());
  // Runs before the counting below, so the stroke numbers returned to Java are taken from the
  // renumbered copies.
  if (kind == Lift::kSelection) generate_new_selection_trails(common.REGIONALTRAILS, common.REGIONAL_LASSO_TRAIL, next);
  redrawTrails(work, common.REGIONALTRAILS, common.REGIONALLAYER, nullptr, offset, false, true);
  cv::Mat coloured;
  const cv::Mat gray = cimage2Mat(work);
  // Picks the colouring: 0 for the note form, 1 for the mark form. Another value is refused before
  // the bitmap is locked or the layer redrawn.
  if (convertType == 0) {
    coloured = gray_to_bgra_note(gray);
  } else if (convertType == 1) {
    coloured = gray_to_bgra_mark(gray, -1);
  } else {
    LOG(ERROR) << "convert_type error";
    return lassoInfo(env, false, none);
  }
  // The cut of the coloured page at the top left of an image of the
  // selection's size; what the page does not cover stays white.
  cv::Mat selection(std::max(rect.height, 0), std::max(rect.width, 0), CV_8UC4, cv::Scalar(255, 255, 255, 255));
  // Limits the cut to the page. On a page 1000 wide, a cut at x 900 with width 200 leaves 100
  // columns; they fill the left half of the selection image.
  const cv::Rect inside = cut & cv::Rect(0, 0, coloured.cols, coloured.rows);
  // Limited once more by the selection image, because format_rect_by_rotation may have changed the
  // size of the cut.
  const cv::Rect target = cv::Rect(0, 0, inside.width, inside.height) & cv::Rect(0, 0, selection.cols, selection.rows);
  if (target.area() > 0) {
    // Source and destination have the same size, so copyTo writes into the selection's own pixels
    // instead of allocating a new image.
    coloured(cv::Rect(inside.x, inside.y, target.width, target.height)).copyTo(selection(target));
  }
  if (!bitmap.lock()) return lassoInfo(env, false, none);
  if (!qvjni::writePage(bitmap, selection)) return lassoInfo(env, false, none);
  // The strokes leave the layer only after the bitmap holds them; a failed lock or write above
  // therefore leaves them visible where they were.
  if (kind != Lift::kSelection) {
    redrawTrails(layer, common.OUTREGIONALTRAILS, common.REGIONALLAYER, nullptr, cv::Point(0, 0), false, true);
  }
  const TrailKindCounts counts = qv_trail_operate().calculate_trail_type(common.REGIONALTRAILS);
  const char* todoKey = kind == Lift::kSelection ? " todolinknum:" : " todolinkum:";
  LOG(INFO) << " lassolinknum:" << counts.lasso_links << " pnglinknum:" << counts.picture_links
            << " textlinknum:" << counts.text_links << todoKey << counts.todo_links << " titlenum:" << counts.titles
            << " bitmapnum:" << counts.pictures << " plaintextboxnum:" << counts.plain_textboxes
            << " quotetextboxnum:" << counts.quote_digests << " createtextboxnum:" << counts.create_digests
            << " fivestartrailnum:" << counts.five_stars << " geometrynum:" << counts.geometry_shapes
            << " straightlinenum:" << counts.straight_lines << " curvelinenum:" << counts.curves
            << " circlenum:" << counts.circles << " ellipsenum:" << counts.ellipses
            << " polygonnum:" << counts.polygons << " trailnum:" << counts.ordinary;
  return lassoInfo(env, true, counts);
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(lassoTrailsByTrail)(JNIEnv* env, jobject note, jstring jlayer, jobject jlasso) {
  return qvjni::withContext(env, note, "lassoTrailsByTrail", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("lassoTrailsByTrail");
    if (qvjni::anyNull({jlayer}, "lassoTrailsByTrail")) return JNI_FALSE;
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "layer:" << layer;
    // The null test is needed beside IsInstanceOf, because JNI answers true for a null object with
    // any class.
    if (jlasso == nullptr || !env->IsInstanceOf(jlasso, g_jni_trailcontainer_class)) {
      LOG(ERROR) << "jni_trail_container is null";
      return JNI_FALSE;
    }
    TrailContainer lasso;
    generate_trail_by_jnitrail(env, jlasso, lasso);
    // A Java exception while the stroke was read means lasso may be incomplete; leaving here keeps
    // it out of common.
    if (env->ExceptionCheck()) return JNI_FALSE;
    const int number = convert_layer(layer);
    // The stroke carries its own layer number, which must agree with the named layer; otherwise
    // the selection would run on one layer with a stroke drawn on another.
    if (number != lasso.layer) {
      LOG(ERROR) << "layer mismatch, layer_name:" << layer << " layer_int:" << number << " trail_layer:" << lasso.layer;
      return JNI_FALSE;
    }
    // Both are set before selectByLasso, which reads them from common. They stay set even if
    // nothing is selected, so begin2ShiftTrails can use the stroke again.
    common.LASSO_LAYER = layer;
    common.LASSO_TRAIL = std::move(lasso);
    return selectByLasso(common, layer) ? JNI_TRUE : JNI_FALSE;
  });
}

// Selects again with the stroke already in LASSO_TRAIL, so one has to be there beforehand. Only
// the layer is new, and it is not compared with the stroke's own layer.
JNIEXPORT jboolean JNICALL QV_NATIVE(begin2ShiftTrails)(JNIEnv* env, jobject note, jstring jlayer) {
  return qvjni::withContext(env, note, "begin2ShiftTrails", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("begin2ShiftTrails");
    if (qvjni::anyNull({jlayer}, "begin2ShiftTrails")) return JNI_FALSE;
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "layer:" << layer;
    common.LASSO_LAYER = layer;
    return selectByLasso(common, layer) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getShiftBodyPosition)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getShiftBodyPosition", jobject(nullptr), [&](QvCommon& common) -> jobject {
    qvjni::NativeLog log("getShiftBodyPosition");
    const cv::Rect zero(0, 0, 0, 0);
    CIMAGE* image = common.determine_cimage(common.REGIONALLAYER, MACHINETYPE, common.ROTATION_TYPE);
    if (image == nullptr) return jniRect(env, zero);
    // A separate object, so working out the position does not disturb MOVE_OBJECT, which
    // selectByLasso prepared.
    MOVEOBJECT move;
    if (!move.begin2ShiftTrails(common.REGIONALTRAILS, {}, image, nullptr, TITLE_AT_LEFT)) {
      LOG(ERROR) << "begin2ShiftTrails error";
      return jniRect(env, zero);
    }
    common.SHADOW_RECT_CV = nearest(move.getShiftTrailsRealPosition());
    // liftSelection cuts by RECT_CV and selectByLasso does not set it, so for a new selection this
    // native belongs between selecting and loadShiftData or loadStickerData.
    common.RECT_CV = nearest(move.getShiftTrailsPosition());
    LOG(INFO) << "common->SHADOW_RECT_CV:" << qvjni::rectText(common.SHADOW_RECT_CV);
    LOG(INFO) << "common->RECT_CV:" << qvjni::rectText(common.RECT_CV);
    // Only the position moves; the size stays the body's.
    cv::Rect shown = common.RECT_CV;
    if (!adapt_rect_to_rotation(&common, common.RECT_CV, shown)) {
      LOG(ERROR) << "adapt_rect_to_rotation error";
      return jniRect(env, zero);
    }
    LOG(INFO) << "REGIONALROTATIONTYPE:" << common.REGIONALROTATIONTYPE << " RectCv:" << qvjni::rectText(common.RECT_CV)
              << " show_rect:" << qvjni::rectText(shown) << " SHADOW_RECT_CV:" << qvjni::rectText(common.SHADOW_RECT_CV);
    // Java gets the rectangle adapted to the rotation, while RECT_CV keeps the nearest-integer
    // body rectangle for the lift; the two may differ in position.
    return jniRect(env, shown);
  });
}

// Reads MOVE_OBJECT as the last selection left it and stores nothing, unlike getShiftBodyPosition,
// which works the position out anew and updates the shared rectangles.
JNIEXPORT jobject JNICALL QV_NATIVE(getShiftTrailsRealPosition)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getShiftTrailsRealPosition", jobject(nullptr), [&](QvCommon& common) {
    qvjni::NativeLog log("get_shift_trails_real_rect", true, qvjni::EndLine::kNone);
    const cv::Rect rect = nearest(common.MOVE_OBJECT.getShiftTrailsRealPosition());
    LOG(INFO) << "lasso_real_rect:" << qvjni::rectText(rect);
    LOG(INFO) << "get_shift_trails_real_rect end.//////////";
    return jniRect(env, rect);
  });
}

// Forgets the strokes and the layer name but leaves the lasso stroke, rectangles, rotation and
// backup image in common. It draws nothing, so any redraw of the remaining strokes has to come
// before it, while OUTREGIONALTRAILS is still filled.
JNIEXPORT jboolean JNICALL QV_NATIVE(endShift)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "endShift", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("endShift", true, qvjni::EndLine::kPlain);
    common.REGIONALTRAILS.clear();
    common.OUTREGIONALTRAILS.clear();
    common.REGIONALLAYER.clear();
    return JNI_TRUE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadShiftData)(JNIEnv* env, jobject note, jobject jbitmap, jint convertType) {
  return qvjni::withContext(env, note, "loadShiftData", jobject(nullptr), [&](QvCommon& common) {
    return liftSelection(env, common, jbitmap, std::string(), convertType, Lift::kShift, "loadShiftData");
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadStickerData)(JNIEnv* env, jobject note, jobject jbitmap, jint convertType) {
  return qvjni::withContext(env, note, "loadStickerData", jobject(nullptr), [&](QvCommon& common) {
    return liftSelection(env, common, jbitmap, std::string(), convertType, Lift::kSticker, "loadStickerData");
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadSelectionData)(JNIEnv* env, jobject note, jobject jbitmap, jstring jlayer,
                                                       jint convertType) {
  return qvjni::withContext(env, note, "loadSelectionData", jobject(nullptr), [&](QvCommon& common) -> jobject {
    // A null layer is answered with an unsuccessful info object, not with null, so Java can read
    // the result the same way as after a failed lift.
    if (qvjni::anyNull({jlayer}, "loadSelectionData")) return lassoInfo(env, false, TrailKindCounts());
    return liftSelection(env, common, jbitmap, jstring2str(env, jlayer), convertType, Lift::kSelection,
                         "loadSelectionData");
  });
}

JNIEXPORT void JNICALL QV_NATIVE(redrawOutShiftData)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "redrawOutShiftData", [&](QvCommon& common) {
    qvjni::NativeLog log("redrawOutShiftData");
    CIMAGE* layer = common.determine_cimage(common.REGIONALLAYER, MACHINETYPE, common.ROTATION_TYPE);
    if (layer == nullptr) return;
    // Comes before the redraw so that the layer is handed over while it still shows its old
    // content.
    common.add_refund_list(layer);
    // Uses the same arguments as the final redraw in liftSelection, so the layer ends up showing
    // the unselected strokes in both cases; no bitmap is involved here.
    redrawTrails(layer, common.OUTREGIONALTRAILS, common.REGIONALLAYER, nullptr, cv::Point(0, 0), false, true);
  });
}

}  // extern "C"
