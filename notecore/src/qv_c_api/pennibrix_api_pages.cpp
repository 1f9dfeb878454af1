// The facade's smaller stroke and page requests: stickers made from strokes,
// the resize of a digest page, drawn rectangles of stroke lists, the
// write-disabled rectangles of a page, lasso selection on a file page, the
// geometry and text boxes of the open page, and three forwarders.
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "pennibrix_api_internal.h"
#include "qv_backup/qv_file_defrag.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_file/qv_file_operation/qv_file_repair.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

using qvapi::MemberLog;

namespace {

// Share of a stroke that must lie inside a lasso for the stroke to be selected.
constexpr double kLassoShare = 0.95;
// A lasso stroke: pen type 4 with the undo code of a step that changes nothing.
constexpr int kLassoPenType = 4;
constexpr int kLassoCopy = 604;

using ScratchImage = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

// A white 8-bit image of the size; null after `failText` and the size.
ScratchImage scratchImage(int width, int height, const char* failText) {
  // The deleter frees the image on each return path of the callers, so none of them releases it by
  // hand.
  ScratchImage image(kelvoCreateImage(width, height, 1, 255), free_cimage_for_unique_ptr);
  if (image == nullptr) LOG(ERROR) << failText << width << "x" << height;
  return image;
}

jobject newJniRect(JNIEnv* env, const cv::Rect& r) {
  return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, r.x, r.y, r.width, r.height);
}

jobject newArrayList(JNIEnv* env) { return env->NewObject(g_jni_list_class, g_jni_list_method_init); }

// Adds the element and drops its local reference; false when Java failed.
bool addAndDrop(JNIEnv* env, jobject list, jobject element) {
  // JNI does not allow an ordinary call while an exception is pending, so the check comes before
  // the add. The callers can therefore pass the result of NewObject straight in.
  if (element == nullptr || env->ExceptionCheck()) return false;
  env->CallBooleanMethod(list, g_jni_list_method_add, element);
  // Dropping the reference here keeps a long list from filling the local reference table.
  // DeleteLocalRef may be called with an exception pending, so it can come before the last check.
  env->DeleteLocalRef(element);
  return !env->ExceptionCheck();
}

// The index, FILE_FEATURE and the page record with the keys `flags` selects.
bool loadPage(const std::string& path, int page, PagefeatureReadFlag flags, Fileindex& index, Filefeature& file,
              Pagefeature& record) {
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, record, page, flags) == 0) return true;
  LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
  return false;
}

// The machine type name of a file, normalised through its number.
std::string fileMachineName(Filefeature& file) {
  // Going from name to number and back gives names that share a number one spelling.
  return convert_machine_type(convert_machine_type(file.fetch_machine_type()));
}

}  // namespace

// Draws the strokes to find their rectangle, shifts them so that it starts at (0, 0), draws them
// again and cuts the picture from that corner. Picture, strokes and rectangle handed to
// create_sticker thus share one origin. A false result can also mean an empty stroke list, which
// is logged as information and not as an error.
bool PennibrixApi::generate_sticker_by_trails(JNIEnv* env, int machine_type, int rotation_code, jobject jni_trails,
                                              std::string sticker_path) {
  const std::string machine = convert_machine_type(machine_type);
  const CIMAGESIZE size = get_cimagesize(rotation_code, machine);
  std::vector<TrailContainer> trails = generate_trails_by_jnitraildatas(env, jni_trails);
  if (trails.empty()) {
    LOG(INFO) << "no trails";
    return false;
  }
  // Only MAINLAYER is drawn below, so a stroke on another layer would go into the sticker file
  // without appearing in its picture.
  for (const TrailContainer& t : trails) {
    if (t.layer != 0) {
      LOG(ERROR) << "sticker trails must be on main layer, layer=" << t.layer;
      return false;
    }
  }
  ScratchImage scratch = scratchImage(size.width, size.height, "kelvoCreateImage failed for size: ");
  if (scratch == nullptr) return false;
  // Drawing computes the outlines of the strokes, so it has to come before their rectangle is
  // measured.
  redrawTrails(scratch.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  const cv::Rect rect = get_shift_trails_rect(trails, scratch.get());
  // The picture is as large as the rectangle: one that no sticker can hold
  // is refused before it is made.
  if (!sticker_rect_fits(rect)) {
    LOG(ERROR) << "Invalid sticker rectangle: "
               << "[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y << ")]";
    return false;
  }
  // Keeps the measured width and height, so the resize below moves the strokes without scaling
  // them. A rectangle of 300 x 200 at (120, 80) becomes 300 x 200 at (0, 0).
  const cv::Rect origin(0, 0, rect.width, rect.height);
  // Strokes that already start at the corner need no shift, and the step is skipped.
  if (rect.x != 0 || rect.y != 0) {
    const int standard = get_realtime_recogn_standard_rotation(rotation_code);
    if (!resize_lasso_trails(trails, *scratch, origin, 0, standard, standard, machine, 0)) {
      LOG(ERROR) << "resize_lasso_trails error";
      return false;
    }
  }
  redrawTrails(scratch.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  cv::Mat sticker;
  // OpenCV reports a failed allocation or a bad region by throwing. The exception is turned into a
  // false result here.
  try {
    sticker = cv::Mat(rect.height, rect.width, CV_8UC1, cv::Scalar(255));
    const cv::Mat drawn = cimage2Mat(scratch.get());
    if (drawn.empty()) {
      LOG(ERROR) << "cimage2Mat failed: source image is empty";
      return false;
    }
    // A region reaching past the image would make OpenCV throw, so it is cut to what was drawn.
    // With 1000 drawn columns and a rectangle 1200 wide, the region is 1000 wide.
    const cv::Rect region(0, 0, std::min(drawn.cols, rect.width), std::min(drawn.rows, rect.height));
    if (region.width < 1 || region.height < 1) {
      LOG(ERROR) << "Sticker rectangle outside image bounds";
      return false;
    }
    // The clone holds just the region in continuous rows, where the region itself is a view that
    // keeps the row stride of the whole page.
    sticker = drawn(region).clone();
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "OpenCV error during image conversion: " << e.what();
    return false;
  }
  if (sticker.empty()) {
    LOG(ERROR) << "Failed to create sticker matrix";
    return false;
  }
  // The rectangle passed is the shifted one, because the strokes have been moved to it by now.
  if (QvFileCreate().create_sticker(sticker_path, machine_type, sticker, trails, origin, rotation_code) != 0) {
    LOG(ERROR) << "create_sticker error";
    return false;
  }
  return true;
}

// Scales the strokes of page 1, redraws them, and saves first the main layer's bitmap and then the
// strokes, so that the two agree. The file is defragmented last. Other pages are not resized.
bool PennibrixApi::digest_pages_resize(std::string path, float factor) {
  // A factor that is not a positive number would give a rectangle of
  // undefined size.
  if (!std::isfinite(factor) || factor <= 0.0f) {
    LOG(ERROR) << "resize factor error:" << factor;
    return false;
  }
  constexpr int page = 1;
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  PagefeatureReadFlag flags;
  // Orientation is the one page key needed here, since the strokes are read separately by
  // get_page_trails.
  flags.orientation = true;
  if (!loadPage(path, page, flags, index, file, record)) return false;
  const std::string machine = fileMachineName(file);
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, machine);
  ScratchImage scratch(kelvoCreateImage(size.width, size.height, 1, 255), free_cimage_for_unique_ptr);
  if (scratch == nullptr) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  std::vector<TrailContainer> trails;
  if (QvfileLoad().get_page_trails(trails, path, page) != 0) {
    LOG(ERROR) << "get_page_trails error";
    return false;
  }
  // The target is derived from the strokes' own rectangle and not from the page, so the factor
  // applies to the written area. The page's orientation is passed for both orientation arguments
  // of the resize.
  const cv::Rect scaled = resize_rect_from_center(get_shift_trails_real_rect(trails, scratch.get()), factor);
  if (!resize_lasso_trails(trails, *scratch, scaled, 0, record.ORIENTATION, record.ORIENTATION, machine, 0)) {
    LOG(ERROR) << "resize_lasso_trails error";
    return false;
  }
  redrawTrails(scratch.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  QvfileChange change;
  // The length counts one byte per pixel, which fits the 8-bit scratch image: 1000 x 500 pixels
  // are 500000 bytes. A change of the image's format has to change this length too.
  if (!change.save_note_page_layer(path, page, "MAINLAYER", scratch->p, size.width * size.height)) {
    LOG(ERROR) << "save_note_page_layer error";
    return false;
  }
  // The pixels have been saved, so the page-sized image is released before the strokes are
  // written.
  scratch.reset();
  DIRTYDATA dirty;
  // From here on a false result does not mean an untouched file, because the new bitmap has
  // already been saved.
  if (change.save_note_page_path(path, page, trails, dirty, false) != 0) {
    LOG(ERROR) << "save_note_page_path error";
    return false;
  }
  if (QvFileDefrag().defrag_mark_file(path, "", 0) != 0) {
    LOG(ERROR) << "defrag_mark_file error";
    return false;
  }
  return true;
}

// An empty list, a failed image and a C++ exception all give the rectangle 0, 0, 0, 0, so the
// caller cannot tell them apart without the log. The catch keeps standard exceptions from passing
// through the JNI boundary.
jobject PennibrixApi::get_trails_real_rect(JNIEnv* env, int machine_type, int rotation_code, jobject jni_trails) {
  const cv::Rect zero(0, 0, 0, 0);
  try {
    const CIMAGESIZE size = get_cimagesize(rotation_code, convert_machine_type(machine_type));
    std::vector<TrailContainer> trails = generate_trails_by_jnitraildatas(env, jni_trails);
    if (trails.empty()) {
      LOG(INFO) << "no trails";
      return newJniRect(env, zero);
    }
    ScratchImage scratch = scratchImage(size.width, size.height, "kelvoCreateImage failed for size: ");
    if (scratch == nullptr) return newJniRect(env, zero);
    return newJniRect(env, get_shift_trails_real_rect(trails, scratch.get()));
  } catch (const std::exception& e) {
    LOG(ERROR) << "Exception in get_trails_real_rect: " << e.what();
    return newJniRect(env, zero);
  }
}

jobject PennibrixApi::get_page_disable_rects(JNIEnv* env, std::string path, int page, int rotation_code) {
  // Created before anything is read, so a page that fails to load or has no rectangles still gives
  // an empty list. Null is returned only when the list itself cannot be made.
  jobject list = newArrayList(env);
  if (list == nullptr) return nullptr;
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.orientation = true;
  flags.disable = true;
  if (!loadPage(path, page, flags, index, file, record)) return list;
  // The text "none" stands for a page without such rectangles and must not reach the parser, which
  // would log it as damaged.
  if (record.DISABLE == "none") return list;
  const std::string fileMachine = fileMachineName(file);
  const std::string device = convert_machine_type(MACHINETYPE);
  // The rectangles are stored as one text with bars between them. Empty pieces are passed over
  // silently, while unparsable ones are logged and the rest are still read.
  for (const std::string& piece : split_string(record.DISABLE, "|")) {
    if (piece.empty()) continue;
    cv::Rect rect;
    // A piece that is not four numbers comes from a damaged page: skipped.
    if (!parse_rect_text(piece, rect)) {
      LOG(WARNING) << "disable rect unparsable:" << piece;
      continue;
    }
    // The stored rectangle belongs to the page's orientation and the file's machine; it is
    // converted to the requested rotation on this device. When Java fails, the loop stops and the
    // list keeps what was added before.
    if (!addAndDrop(env, list,
                    newJniRect(env, convert_to_rotation_rect(rect, record.ORIENTATION, rotation_code, fileMachine,
                                                             device)))) {
      break;
    }
  }
  return list;
}

// Selects in two passes over the page's strokes: first by the share of a stroke inside the lasso,
// then through the operator's selection for files. Both work on `selection`, whose control numbers
// finally name the strokes to return.
jobject PennibrixApi::get_specify_trails_from_file(JNIEnv* env, std::string path, int page, std::string layer_name,
                                                   jobject lasso) {
  QV_TIMER timer;
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  PagefeatureReadFlag flags;
  // The strokes are taken from the record itself here, so it is read with all its keys and no
  // separate stroke load follows.
  flags.set_all(true);
  if (!loadPage(path, page, flags, index, file, record)) return newArrayList(env);
  TrailContainer selection;
  generate_trail_by_jnitrail(env, lasso, selection);
  // The exception is left pending for Java to receive. Going on would make further JNI calls,
  // which are not allowed in that state.
  if (env->ExceptionCheck()) return nullptr;
  // Whatever pen type and code the Java stroke carried are overwritten, so the passes below see a
  // lasso.
  selection.penType = kLassoPenType;
  selection.m_copy = kLassoCopy;
  std::vector<TrailContainer> notIn;
  findTrailsContourInBox(record.trails, selection, kLassoShare, notIn, false, 2, false, false);
  // The layer name is used only for this yes or no; the layers other than the main one are not
  // told apart here.
  const bool mainLayer = convert_layer(layer_name) == 0;
  const std::string machine = fileMachineName(file);
  qv_trail_operate().selectline_shadow_trails_from_file(record.trails, machine, record.ORIENTATION, selection,
                                                        mainLayer, mainLayer, true, true);
  // As a set, repeated numbers do no harm and the result follows page order. Control numbers 7, 3,
  // 7 return strokes 3 and 7 once each, in the order the page holds them.
  const std::set<int> chosen(selection.m_controlNums.begin(), selection.m_controlNums.end());
  std::vector<TrailContainer> selected;
  for (const TrailContainer& t : record.trails) {
    if (chosen.count(t.m_trailNumInPage) != 0) selected.push_back(t);
  }
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, machine);
  jobject result = generate_jnitrails_by_trails(env, size, size, selected, true, false, cv::Rect(0, 0, 0, 0), {});
  LOG(INFO) << "get_specify_trails_from_file cost time:" << timer.duration();
  return result;
}

jobject PennibrixApi::get_lasso_geometryinfo(JNIEnv* env, QvCommon* common) {
  // Tested before the log object exists, so a refused call writes neither a Begin nor an End line.
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return nullptr;
  }
  MemberLog log("get_lasso_geometryinfo");
  return qv_trail_operate().get_geometryinfo_from_trails(env, common->REGIONALTRAILS, common->ROTATION_TYPE,
                                                         convert_machine_type(MACHINETYPE));
}

jobject PennibrixApi::get_textboxinfo_by_point(JNIEnv* env, QvCommon* common, std::string layer_name,
                                               cv::Point point) {
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return nullptr;
  }
  return QvfileLoad().get_specific_textboxinfo_by_point(env, common, layer_name, point);
}

bool PennibrixApi::extract_valid_pages_from_corrupt_file(std::string path) {
  return QvFileRepair::extract_valid_pages_from_corrupt_file_for_fileversion_15(path);
}

std::string PennibrixApi::image_file_to_gray_pngstring(std::string path, cv::Size size) {
  // The leading :: selects the global function. Without it the name would resolve to this member,
  // which would call itself without end.
  return ::image_file_to_gray_pngstring(path, size);
}

bool PennibrixApi::gray_pngstring_to_image_file(std::string png, std::string path) {
  // The :: is needed for the same reason as in image_file_to_gray_pngstring.
  return ::gray_pngstring_to_image_file(png, path);
}
