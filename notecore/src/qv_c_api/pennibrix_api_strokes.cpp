// The facade's stroke requests: strokes, text boxes and geometry shapes of a
// file page, of the open page or of the selection handed to Java, and the
// page stroke modifications that append a page's new strokes, layers,
// titles, links and page module to its file.
#include <opencv2/core.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../qv_file/qv_file_operation/qv_file_change_internal.h"
#include "draw_line/cimage.h"
#include "native-lib.h"
#include "pennibrix_api_internal.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_textbox_export.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

using qvapi::MemberLog;

namespace {

// get_specify_trails is the user of these three values: the share goes to findTrailsContourInBox,
// and the other two overwrite penType and m_copy of the lasso stroke converted from Java.
constexpr double kLassoShare = 0.95;
constexpr int kLassoPenType = 4;
constexpr int kLassoCopy = 604;
// The source size that intakeSizes hands on while real-time recognition is off; the file is not
// read in that case.
const CIMAGESIZE kNoSize{0, 0, 1000};

// The drawable layers, in the order their bitmaps are written.
const std::vector<std::string>& drawableLayers() {
  // Built once on the first call; the reference stays valid afterwards. write_page_trails_to_file
  // walks this list, so the bitmaps follow this order whatever order its caller names the layers
  // in.
  static const std::vector<std::string> names = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};
  return names;
}

bool isDrawableLayer(int layer) { return layer >= 0 && layer <= 3; }

// Strokes whose look is generated from their attributes: text boxes and
// digests, titles, links and pictures.
bool isNonNormalTrail(const TrailContainer& t) {
  // The text box test is an inclusive range over the type constants, so it depends on their
  // numeric order: a type numbered between the two ends counts as non-normal too.
  return (t.m_trailType >= TRAIL_TYPE_TEXTBOX_PLAIN && t.m_trailType <= TRAIL_TYPE_TEXTBOX_CREATE_DIGEST) ||
         is_titletrail(t) || is_linktrail(t) || is_bitmaptrail(t);
}

// A std::set is sorted and free of duplicates, so the names come out once each, by ascending layer
// number: strokes on layers 2, 0 and 2 give the name of 0, then that of 2.
std::vector<std::string> layerNames(const std::set<int>& layers) {
  std::vector<std::string> names;
  for (int layer : layers) names.push_back(convert_layer(layer));
  return names;
}

// The device's page size at a rotation code.
CIMAGESIZE deviceSize(int rotation) { return get_cimagesize(rotation, convert_machine_type(MACHINETYPE)); }

// The file's page size at a rotation code.
CIMAGESIZE fileSize(Filefeature& file, int rotation) { return get_cimagesize(rotation, file.fetch_machine_type()); }

// Used by failure paths so that Java gets a list it can walk instead of null. NewObject itself
// gives null with an exception pending when the list cannot be made.
jobject emptyList(JNIEnv* env) { return env->NewObject(g_jni_list_class, g_jni_list_method_init); }

// Fills the index, the file record and the page record, but asks for the orientation alone of the
// page's fields, so callers should read nothing but ORIENTATION from `record`. The loader's 0 for
// success becomes true.
bool loadOrientation(const std::string& path, int page, Fileindex& index, Filefeature& file, Pagefeature& record) {
  PagefeatureReadFlag flags;
  flags.orientation = true;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, record, page, flags) == 0) return true;
  LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
  return false;
}

// The writers use this one instead of loadOrientation because they write the page record out
// again: a field that had not been read could not be carried over into the new page module.
bool loadEverything(const std::string& path, int page, Fileindex& index, Filefeature& file, Pagefeature& record) {
  PagefeatureReadFlag flags;
  flags.set_all(true);
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, record, page, flags) == 0) return true;
  LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
  return false;
}

// The index entries without the page's titles and outgoing links.
void dropTitlesAndLinks(Fileindex& index, int page) {
  // write_page_trails_to_file writes titles and links anew from the strokes, so the entries of the
  // earlier ones have to go first, or the index would go on listing them. Entries of other kinds
  // keep their order.
  const std::string digits = padding_zero_page(page, false);
  std::vector<ModuleQvIndexItem> kept;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    if (starts_with(e.key, "TITLE_" + digits) || starts_with(e.key, "LINKO_" + digits)) continue;
    kept.push_back(e);
  }
  index.m_fileindex_modulesiis = std::move(kept);
}

// The page keys taken from the strokes, then the page module, its index
// entry, DIRTY, the index and the tail; the stream is finished.
int appendPageIndexTail(FILE*& fp, Pagefeature& record, Fileindex& index, int page,
                        std::vector<TrailContainer>& trails) {
  // The three page keys are derived from `trails`, so the caller must pass the same strokes it has
  // just written; otherwise the page record would describe other content than the file holds.
  std::string rects;
  bool hasTextbox = false;
  get_textbox_rects_from_trails(trails, rects, hasTextbox);
  std::vector<FivestarInfo> stars;
  get_fivestars_info(trails, stars);
  // get_filepage_textboxinfo and get_file_textboxinfo skip a page whose PAGETEXTBOX is 0 without
  // reading its strokes, so a stale 0 here would hide the page's text boxes from them.
  record.PAGETEXTBOX = hasTextbox ? 1 : 0;
  record.fivestars = stars;
  record.set_disable(rects);
  DIRTYDATA dirty;
  dirty.on = true;
  dirty.count = 0;
  return qvchange::writePageIndexTail(fp, record, index, page, &dirty, "write_moduleitem_to_file error",
                                      "write_modulesii_to_file failed");
}

}  // namespace

// ---- Queries -----------------------------------------------------------------

jobject PennibrixApi::get_file_page_trails(JNIEnv* env, std::string path, int page) {
  MemberLog log("get_file_page_trails");
  Filefeature file;
  // A failure is only logged, since loadOrientation fills `file` again and decides whether the
  // request goes on.
  if (QvfileLoad().load_filefeature(path, file) != 0) LOG(WARNING) << "load_filefeature failed";
  Fileindex index;
  Pagefeature record;
  // This request reports failure with null, where most of the other queries return an empty list.
  if (!loadOrientation(path, page, index, file, record)) return nullptr;
  const CIMAGESIZE size = fileSize(file, record.ORIENTATION);
  std::vector<TrailContainer> trails;
  if (QvfileLoad().get_page_trails(trails, path, page) != 0) {
    LOG(ERROR) << "get_page_trails error";
    return nullptr;
  }
  // The same size is passed as source and target, so no change of page size is asked for and the
  // strokes stay on the file's page.
  return generate_jnitraildatas_by_trails(env, size, size, trails, true, false, cv::Rect(0, 0, 0, 0), {});
}

namespace {

// The open page's or the selection's strokes, from the file's page size at
// the standard rotation of `rotation` to the device's at `rotation`.
jobject contextTrails(JNIEnv* env, const std::string& path, std::vector<TrailContainer>& trails, int rotation) {
  Filefeature file;
  if (QvfileLoad().load_filefeature(path, file) != 0) {
    LOG(ERROR) << "load_filefeature failed";
    return emptyList(env);
  }
  // The two sizes differ in both machine and rotation: the source takes the file's machine type at
  // the standard rotation, the target the device's at the rotation as given. Exchanging them would
  // reverse the conversion.
  const CIMAGESIZE source = fileSize(file, get_realtime_recogn_standard_rotation(rotation));
  const CIMAGESIZE target = deviceSize(rotation);
  return generate_jnitraildatas_by_trails(env, source, target, trails, true, false, cv::Rect(0, 0, 0, 0), {});
}

}  // namespace

jobject PennibrixApi::get_region_trails(JNIEnv* env, QvCommon* common, std::string path) {
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  MemberLog log("get_region_trails");
  // The selection has a rotation of its own, REGIONALROTATIONTYPE; get_cur_page_trails uses
  // ROTATION_TYPE, that of the open page.
  return contextTrails(env, path, common->REGIONALTRAILS, common->REGIONALROTATIONTYPE);
}

jobject PennibrixApi::get_cur_page_trails(JNIEnv* env, QvCommon* common, std::string path) {
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  MemberLog log("get_cur_page_trails");
  LOG(INFO) << " file:" << path << " pagetrails:" << common->PAGETRAILS.size();
  return contextTrails(env, path, common->PAGETRAILS, common->ROTATION_TYPE);
}

namespace {

// The two sizes of the stroke intake: the recognition page (only with
// real-time recognition on) and the device's page.
void intakeSizes(QvCommon& common, const std::string& path, CIMAGESIZE& source, CIMAGESIZE& target) {
  // `source` has a value on both paths. With recognition on, a file that fails to load is only
  // logged, and the size is then taken from whatever machine type `file` holds.
  source = kNoSize;
  if (common.REALTIMERECOGN) {
    Filefeature file;
    if (QvfileLoad().load_filefeature(path, file) != 0) LOG(WARNING) << "load_filefeature failed";
    source = fileSize(file, get_realtime_recogn_standard_rotation(common.ROTATION_TYPE));
  }
  target = deviceSize(common.ROTATION_TYPE);
}

// Runs one stroke intake (`intake(modes)` gives the accepted strokes and
// fills their process modes) and hands the strokes to Java; the context's
// refresh rectangle is cleared afterwards.
template <typename Intake>
jobject runIntake(JNIEnv* env, QvCommon* common, const char* name, const std::string& path, Intake intake) {
  MemberLog log(name);
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  CIMAGESIZE source, target;
  intakeSizes(*common, path, source, target);
  std::vector<int> modes;
  // Runs as a statement of its own because it fills `modes`, which the next call reads; C++ does
  // not fix the order in which the arguments of a single call are evaluated.
  std::vector<TrailContainer> accepted = intake(modes);
  jobject list = generate_jnitrails_by_trails(env, source, target, accepted, common->REALTIMERECOGN, true,
                                              common->REFRESH_RECT, modes);
  // The rectangle is an argument of the call above, so it can be cleared only now; cleared
  // earlier, Java would get an empty refresh area. Left as it is, the next intake would start with
  // the old area.
  common->REFRESH_RECT = cv::Rect(0, 0, 0, 0);
  return list;
}

}  // namespace

jobject PennibrixApi::get_trailcontainer(JNIEnv* env, QvCommon* common, std::string app_name,
                                         std::string journal_path, std::string layer_name, std::string path,
                                         int page, int long_press) {
  // The lambda uses `common` untested because runIntake returns before calling it when the context
  // is null. Capturing by reference holds since the intake runs before this function returns.
  return runIntake(env, common, "get_trailcontainer", path, [&](std::vector<int>& modes) {
    return qv_trail_operate().get_trailcontainer(env, common, journal_path, layer_name, modes, app_name, path, page,
                                                 long_press);
  });
}

jobject PennibrixApi::get_jni_trailcontainer(JNIEnv* env, QvCommon* common, jobject jni_trails,
                                             std::string journal_path, std::string layer_name, std::string path,
                                             int page, int long_press) {
  // Same path as get_trailcontainer, except that the strokes arrive in `jni_trails` and no
  // application name is passed on.
  return runIntake(env, common, "get_jni_trailcontainer", path, [&](std::vector<int>& modes) {
    return qv_trail_operate().get_jni_trailcontainer(env, common, jni_trails, journal_path, layer_name, modes, path,
                                                     page, long_press);
  });
}

jobject PennibrixApi::get_recogn_data_pointer_event_with_file(JNIEnv* env, std::string path, int page,
                                                              bool reduce) {
  MemberLog log("get_recogn_data_pointer_event_with_file");
  LOG(INFO) << "reduce:" << reduce;
  std::vector<TrailContainer> trails;
  if (QvfileLoad().get_page_trails(trails, path, page) != 0) {
    LOG(ERROR) << "get_page_trails error";
    return emptyList(env);
  }
  delete_trails(trails, true);
  std::vector<TrailContainer> kept;
  for (const TrailContainer& t : trails) {
    // Two conditions must both hold: the stroke lies on the main layer, number 0, and
    // is_need_recognize_trail accepts it. Strokes on layers 1 to 3 are never handed out here.
    if (t.layer == 0 && is_need_recognize_trail(t)) kept.push_back(t);
  }
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  // The orientation is needed just for the page size, so it is read after the strokes; if either
  // read fails, Java gets an empty list, not a partial one.
  if (!loadOrientation(path, page, index, file, record)) return emptyList(env);
  const CIMAGESIZE size = fileSize(file, record.ORIENTATION);
  return generate_jnitrails_by_trails(env, size, size, kept, true, false, cv::Rect(0, 0, 0, 0), {});
}

jobject PennibrixApi::get_cur_page_geometry_trails(JNIEnv* env, QvCommon* common, std::string layer_list) {
  MemberLog log("get_cur_page_geometry_trails");
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  std::set<int> layers;
  for (const std::string& name : split_string(layer_list, ",")) {
    // Skipped names add no layer number. "MAINLAYER,BGLAYER,LAYER1" therefore asks for two layers,
    // and an empty list or a lone "BGLAYER" leaves `layers` empty, which yields no shapes.
    if (name == "BGLAYER" || name.empty()) continue;
    layers.insert(convert_layer(name));
  }
  std::vector<TrailContainer> shapes;
  for (const TrailContainer& t : common->PAGETRAILS) {
    // Strokes with a negative status remain in PAGETRAILS but are not handed out, for example
    // those that QvCommon::clean_restore_list has set to -99.
    if (t.m_trailStatus >= 0 && is_geometrytrail(t) && layers.count(t.layer) != 0) shapes.push_back(t);
  }
  const CIMAGESIZE size = deviceSize(common->ROTATION_TYPE);
  return generate_jnitrails_by_trails(env, size, size, shapes, false, false, cv::Rect(0, 0, 0, 0), {});
}

jobject PennibrixApi::get_lasso_textboxinfo(JNIEnv* env, QvCommon* common) {
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  return qv_trail_operate().get_textboxinfo_from_trails(env, common->REGIONALTRAILS);
}

jobject PennibrixApi::get_curpage_textboxinfo(JNIEnv* env, QvCommon* common) {
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  return qv_trail_operate().get_textboxinfo_from_trails(env, common->PAGETRAILS);
}

jobject PennibrixApi::get_filepage_textboxinfo(JNIEnv* env, std::string path, int page) {
  MemberLog log("get_filepage_textbox_info");
  Pagefeature record;
  PagefeatureReadFlag flags;
  // Only the text box key is read at first, so a page without text boxes is answered without
  // loading its strokes, the larger part of the work. The key is kept up to date by
  // appendPageIndexTail.
  flags.pagetextbox = true;
  if (QvfileLoad().load_pagefeature(path, record, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return emptyList(env);
  }
  if (record.PAGETEXTBOX == 0) {
    log.noEnd();
    return emptyList(env);
  }
  std::vector<TrailContainer> trails;
  if (QvfileLoad().get_page_trails(trails, path, page) != 0) {
    LOG(ERROR) << "get_page_trails error";
    return emptyList(env);
  }
  return qv_trail_operate().get_textboxinfo_from_trails(env, trails);
}

// Builds a list of (page number, text boxes) pairs. Pages whose key is 0 get no pair: if only page
// 2 of three pages has text boxes, the list holds the single pair for 2.
jobject PennibrixApi::get_file_textboxinfo(JNIEnv* env, std::string path) {
  QV_TIMER timer;
  jobject list = emptyList(env);
  // Null means that NewObject failed and an exception is pending, so returning at once lets Java
  // raise it; further JNI calls must not be made in that state.
  if (list == nullptr) return nullptr;
  QvfileLoad loader;
  Fileindex index;
  if (loader.load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return list;
  }
  qv_trail_operate builder;
  for (int page : index.get_all_page_nums()) {
    Pagefeature record;
    PagefeatureReadFlag flags;
    flags.pagetextbox = true;
    // An unreadable page is logged and passed over, so the pages after it are still reported and
    // the list can be shorter than the file's set of text box pages.
    if (loader.load_pagefeature(path, record, page, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error, page_num:" << page;
      continue;
    }
    if (record.PAGETEXTBOX == 0) continue;
    std::vector<TrailContainer> trails;
    if (loader.get_page_trails(trails, path, page) != 0) {
      LOG(ERROR) << "get_page_trails error, page_num:" << page;
      continue;
    }
    jobject boxes = builder.get_textboxinfo_from_trails(env, trails);
    jobject number = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, page);
    // NewObject may not be called with an exception pending, so both parts and the exception state
    // are tested first; a null `pair` then ends the loop below.
    jobject pair = boxes != nullptr && number != nullptr && !env->ExceptionCheck()
                       ? env->NewObject(g_jni_pair_1_class, g_jni_pair_1_method_init, number, boxes)
                       : nullptr;
    // The loop makes up to three local references per page, and the JVM frees them only when the
    // native call returns. Releasing them in each round keeps a long file from filling the local
    // reference table. DeleteLocalRef is allowed while an exception is pending.
    if (number != nullptr) env->DeleteLocalRef(number);
    if (boxes != nullptr) env->DeleteLocalRef(boxes);
    // Stops the whole walk, not just this page. The exception stays pending and reaches Java once
    // this method returns, whatever list is returned with it.
    if (pair == nullptr || env->ExceptionCheck()) break;
    env->CallBooleanMethod(list, g_jni_list_method_add, pair);
    env->DeleteLocalRef(pair);
    if (env->ExceptionCheck()) break;
  }
  LOG(INFO) << "get_file_textboxinfo cost time:" << timer.duration();
  return list;
}

// The lasso stroke serves as input and output: it is converted from Java, passed through the two
// selection calls, and the stroke numbers then found in its m_controlNums decide which strokes of
// the open page are copied out.
jobject PennibrixApi::get_specify_trails(JNIEnv* env, QvCommon* common, jobject jni_lasso) {
  QV_TIMER timer;
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return emptyList(env);
  }
  TrailContainer lasso;
  generate_trail_by_jnitrail(env, jni_lasso, lasso);
  if (env->ExceptionCheck()) return nullptr;
  // Set after the conversion, which fills `lasso` from the Java object, and before the selection
  // calls that take it.
  lasso.penType = kLassoPenType;
  lasso.m_copy = kLassoCopy;
  const bool trimming = is_trimming(common->TRIMMING_RECT_CV);
  if (trimming) LOG(INFO) << "TRIMMING SELECT";
  std::vector<TrailContainer> notIn;
  findTrailsContourInBox(common->PAGETRAILS, lasso, kLassoShare, notIn, !trimming, 2, false, false);
  const bool mainLayer = lasso.layer == 0;
  qv_trail_operate().selectline_shadow_trails(common, lasso, mainLayer, mainLayer, true, true);
  // Read only after both selection calls, as they work on the lasso. Because of the set, a
  // repeated number selects a stroke once, and the result follows page order: numbers 7, 3, 7 on a
  // page with strokes 3, 5, 7 give 3, then 7.
  const std::set<int> chosen(lasso.m_controlNums.begin(), lasso.m_controlNums.end());
  std::vector<TrailContainer> selected;
  for (const TrailContainer& t : common->PAGETRAILS) {
    if (chosen.count(t.m_trailNumInPage) != 0) selected.push_back(t);
  }
  const CIMAGESIZE size = deviceSize(common->ROTATION_TYPE);
  jobject list = generate_jnitrails_by_trails(env, size, size, selected, true, false, cv::Rect(0, 0, 0, 0), {});
  LOG(INFO) << "get_specify_trails cost time:" << timer.duration();
  return list;
}

int PennibrixApi::lasso_shadow_trails_by_long_press(QvCommon* common, std::string path, int page,
                                                    std::string layer_name, cv::Point point, bool flag) {
  // The path is tested before the context, so a call with both wrong returns QV_ERR_PATH.
  if (path.empty()) {
    LOG(ERROR) << "note_path is empty";
    return QV_ERR_PATH;
  }
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return QV_ERR_INVALID_ARGUMENT;
  }
  // The loader returns a pair; its first part is the result code, 0 for success, and is passed to
  // the caller unchanged.
  const int code = QvfileLoad().get_specific_shadow_trails(common, path, page, layer_name, point, flag).first;
  if (code != 0) LOG(ERROR) << "get_specific_shadow_trails error";
  return code;
}

std::vector<TrailContainer> PennibrixApi::get_specific_shadow_trails_by_file(std::string path, int page,
                                                                             int shadow_type, int index) {
  if (path.empty()) {
    LOG(ERROR) << "note_path is empty";
    return {};
  }
  return QvfileLoad().get_specific_shadow_trails_by_file(path, page, shadow_type, index);
}

// ---- Page stroke modification ----------------------------------------------------

PennibrixApi::ModifyPageTrailsPrepareResult PennibrixApi::prepare_modify_page_trails_from_jni(JNIEnv* env,
                                                                                             jobject jni_trails) {
  // The strokes from Java become the complete new content of the page when
  // write_page_trails_to_file gets them. A stroke outside layers 0 to 3 stays in `trails` but adds
  // no layer name, so the writer's layer check does not see it.
  ModifyPageTrailsPrepareResult request;
  request.trails = generate_trails_by_jnitraildatas(env, jni_trails);
  std::set<int> layers;
  for (const TrailContainer& t : request.trails) {
    if (isDrawableLayer(t.layer)) layers.insert(t.layer);
  }
  request.layer_names = layerNames(layers);
  return request;
}

// Plans an edit of one layer without changing `page_trails`. Everything is checked before the new
// stroke list is built, and `success` is set last, so each early return leaves it unset for the
// caller to test. With strokes 1, 2, 3 on the page, deleting 2 and inserting one stroke gives 1, 3
// and the new one.
PennibrixApi::ModifyPageTrailsCachePrepareResult PennibrixApi::prepare_modify_page_trails_from_jni(
    JNIEnv* env, int layer_no, jobject delete_trail_nums, jobject insert_trails,
    const std::vector<TrailContainer>& page_trails) {
  ModifyPageTrailsCachePrepareResult plan;
  if (!isDrawableLayer(layer_no)) {
    LOG(ERROR) << "layer_no error:" << layer_no;
    return plan;
  }
  std::vector<int> numbers;
  if (delete_trail_nums != nullptr) {
    const jint n = env->CallIntMethod(delete_trail_nums, g_jni_list_method_size);
    // The exception test in the condition also covers a size() call that threw, whose returned
    // count means nothing.
    for (jint i = 0; i < n && !env->ExceptionCheck(); ++i) {
      jobject boxed = env->CallObjectMethod(delete_trail_nums, g_jni_list_method_get, i);
      if (env->ExceptionCheck()) break;
      // A null element names no stroke.
      if (boxed != nullptr) {
        const jint v = env->CallIntMethod(boxed, g_jni_integer_method_intvalue);
        // Released in each round so that a long list does not pile up local references, and before
        // the exception test because this call is permitted with an exception pending.
        env->DeleteLocalRef(boxed);
        if (!env->ExceptionCheck()) numbers.push_back(v);
      }
    }
    if (env->ExceptionCheck()) return plan;
  }
  std::vector<TrailContainer> inserted;
  if (insert_trails != nullptr) inserted = generate_trails_by_jnitraildatas(env, insert_trails);
  if (env->ExceptionCheck()) return plan;
  // A request that changes nothing counts as a failure, which spares the file a needless rewrite.
  // Null lists count as empty ones here.
  if (numbers.empty() && inserted.empty()) {
    LOG(ERROR) << "delete_trail_nums and insert_trails are both empty";
    return plan;
  }
  std::set<int> touched;
  // A loop of its own ahead of the next one: a single stroke on a wrong layer rejects the whole
  // request before has_special_trails or `touched` has been changed.
  for (const TrailContainer& t : inserted) {
    if (t.layer != layer_no) {
      LOG(ERROR) << "insert trail layer mismatch, expected:" << layer_no << " actual:" << t.layer;
      return plan;
    }
  }
  for (const TrailContainer& t : inserted) {
    if (isNonNormalTrail(t)) plan.has_special_trails = true;
    touched.insert(t.layer);
  }
  for (int number : numbers) {
    const auto found = std::find_if(page_trails.begin(), page_trails.end(),
                                    [&](const TrailContainer& t) { return t.m_trailNumInPage == number; });
    // A number that is not on the page is ignored. If only such numbers are given and nothing is
    // inserted, the plan still succeeds, with the page's strokes unchanged and no layer names.
    if (found == page_trails.end()) continue;
    if (found->layer != layer_no) {
      LOG(ERROR) << "delete trail layer mismatch, expected:" << layer_no << " actual:" << found->layer
                 << " trail_num:" << number;
      // An inserted stroke or an earlier number may already have set this flag, so it is put back
      // before the rejected plan is returned.
      plan.has_special_trails = false;
      return plan;
    }
    if (isNonNormalTrail(*found)) plan.has_special_trails = true;
    touched.insert(found->layer);
  }
  const std::set<int> doomed(numbers.begin(), numbers.end());
  for (const TrailContainer& t : page_trails) {
    if (doomed.count(t.m_trailNumInPage) == 0) plan.trails.push_back(t);
  }
  // Inserted strokes follow the kept ones. `inserted` is local and not read again, so its elements
  // can be moved out.
  for (TrailContainer& t : inserted) plan.trails.push_back(std::move(t));
  plan.layer_names = layerNames(touched);
  plan.success = true;
  return plan;
}

// Replaces the strokes of a page by appending: layer bitmaps, strokes, titles, links, then the
// page module with index and tail. `trails` must hold the strokes of all layers on the file's
// page, not just the changed ones, and is modified on the way.
bool PennibrixApi::write_page_trails_to_file(std::string& path, int page, std::vector<TrailContainer>& trails,
                                             const std::vector<std::string>& layer_names) {
  QV_TIMER timer;
  LOG(INFO) << "write_page_trails_to_file begin";
  LOG(INFO) << "parameters "
            << " file_path:" << path << " page_num:" << page << " layer_count:" << layer_names.size();
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  if (!loadEverything(path, page, index, file, record)) return false;
  dropTitlesAndLinks(index, page);
  const std::string machineName = file.fetch_machine_type();
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, machineName);
  const int machine = convert_machine_type(machineName);
  std::vector<std::string> existing;
  for (const std::string& name : drawableLayers()) {
    // A page need not have all four layers; a site of 1 or more is taken as the layer being there,
    // and the rest are neither drawn nor accepted from the caller.
    if (record.fetch_layer_site(name) >= 1) existing.push_back(name);
  }
  // `layer_names` serves as a check only and does not limit what is written. On a page with
  // MAINLAYER and LAYER1, the names {LAYER1} pass and both bitmaps are written, while {LAYER2}
  // returns false before the file is opened for appending.
  for (const std::string& name : layer_names) {
    if (std::find(existing.begin(), existing.end(), name) == existing.end()) {
      LOG(ERROR) << "trail layer not exist, layer:" << name;
      LOG(ERROR) << "validate_trail_layers_in_existing failed";
      return false;
    }
  }
  // Changes the strokes in place, so it has to come before the bitmaps are drawn and the strokes
  // stored, or the two would not match. Its place before open also means that a failure starts no
  // append.
  if (!process_non_normal_trails(trails, size, machine, page)) {
    LOG(ERROR) << "process_non_normal_trails error";
    return false;
  }
  qvchange::AppendStep step(path);
  int code = step.open("open file failed", true);
  // From here on, each way out goes through step.finish, which takes the failing code, so that the
  // opened stream is closed on errors as well.
  if (code != QV_SUCCESS) return step.finish(code, 0, "fclose error") == QV_SUCCESS;
  QvfileProcess process;
  for (const std::string& name : existing) {
    Layerfeature layer;
    if (process.write_layer_bitmap(path, step.fp(), record, layer, trails, size, name, true) != 0) {
      LOG(ERROR) << "write_layer_bitmap " << name << " failed";
      return step.finish(QV_ERR_WRITE, 0, "fclose error") == QV_SUCCESS;
    }
    LOG(INFO) << "write " << name;
  }
  // The record still carries the strokes loaded from the file; they are replaced before the record
  // is passed to the stroke, title and link writers.
  record.trails = trails;
  if (process.write_unoriginal_trails(step.fp(), record, trails, false) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return step.finish(QV_ERR_WRITE, 0, "fclose error") == QV_SUCCESS;
  }
  LOG(INFO) << "write trails";
  // Titles and the links below are made from the strokes and handed the index, from which
  // dropTitlesAndLinks has removed the page's earlier entries.
  if (process.write_titles_by_trails(step.fp(), page, trails, index, file, record) != 0) {
    LOG(ERROR) << "write_titles_by_trails error";
    return step.finish(QV_ERR_WRITE, 0, "fclose error") == QV_SUCCESS;
  }
  LOG(INFO) << "write titles";
  if (process.write_links_by_trails(step.fp(), page, trails, index, file, record) != 0) {
    LOG(ERROR) << "write_links_by_trails error";
    return step.finish(QV_ERR_WRITE, 0, "fclose error") == QV_SUCCESS;
  }
  LOG(INFO) << "write links";
  // Has to be last: the record and the index were passed to the writes above, and this call puts
  // both into the file. Written earlier, they could not reflect what those steps produced.
  code = appendPageIndexTail(step.fp(), record, index, page, trails);
  // QV_ERR_CLOSE is passed where the error exits pass 0: after good writes a failing close must
  // itself count as a failure, since buffered data may not have reached the file.
  if (step.finish(code, QV_ERR_CLOSE, "fclose error") != QV_SUCCESS) return false;
  LOG(INFO) << "write pagefeature";
  LOG(INFO) << "write file index";
  LOG(INFO) << "write_page_trails_to_file cost time:" << timer.duration();
  return true;
}

bool PennibrixApi::write_page_trails_to_file_from_cache(QvCommon* common, std::string& path, int page,
                                                        std::vector<TrailContainer>& trails,
                                                        const std::vector<std::string>& layer_names) {
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return false;
  }
  // The strokes of a context whose load failed are not the page's.
  if (common->page_write_refused("write_page_trails_to_file_from_cache")) return false;
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  // write_page_trails_to_file loads the page again, but the orientation and the machine type are
  // needed beforehand to convert the strokes.
  if (!loadEverything(path, page, index, file, record)) return false;
  // Going from name to number and back gives the spelling that convert_machine_type produces, the
  // same form as the device's name passed beside it.
  const std::string fileMachine = convert_machine_type(convert_machine_type(file.fetch_machine_type()));
  // Works in place, from the device's page at the current rotation to the file's page at its
  // stored orientation. The caller's vector therefore holds file coordinates afterwards and should
  // not be used as the open page's strokes.
  convert_to_standard_trails(trails, common->ROTATION_TYPE, record.ORIENTATION, convert_machine_type(MACHINETYPE),
                             fileMachine, common->TRIMMING_RECT_CV);
  return write_page_trails_to_file(path, page, trails, layer_names);
}

bool PennibrixApi::modify_page_trails_from_file(JNIEnv* env, std::string& path, int page, jobject jni_trails) {
  ModifyPageTrailsPrepareResult request = prepare_modify_page_trails_from_jni(env, jni_trails);
  // A conversion cut short by an exception may have given only some of the strokes, and writing
  // them would replace the whole page with that part.
  if (env->ExceptionCheck()) return false;
  return write_page_trails_to_file(path, page, request.trails, request.layer_names);
}

bool PennibrixApi::modify_page_trails_in_file(JNIEnv* env, std::string& path, int page, int layer_no,
                                              jobject delete_trail_nums, jobject insert_trails) {
  QV_TIMER timer;
  LOG(INFO) << "modify_page_trails_in_file begin";
  LOG(INFO) << "parameters "
            << " file_path:" << path << " page_num:" << page << " layer_no:" << layer_no;
  std::vector<TrailContainer> trails;
  // The strokes come from the file and so are already on its page; unlike the cache variant, no
  // conversion is needed before writing.
  if (QvfileLoad().get_page_trails(trails, path, page) != 0) {
    LOG(ERROR) << "get_page_trails error";
    return false;
  }
  ModifyPageTrailsCachePrepareResult plan =
      prepare_modify_page_trails_from_jni(env, layer_no, delete_trail_nums, insert_trails, trails);
  if (!plan.success) return false;
  const bool written = write_page_trails_to_file(path, page, plan.trails, plan.layer_names);
  LOG(INFO) << "modify_page_trails_in_file cost time:" << timer.duration();
  return written;
}

bool PennibrixApi::modify_page_trails_in_cache(QvCommon* common, int layer_no, int page,
                                               std::vector<TrailContainer>& trails) {
  QV_TIMER timer;
  LOG(INFO) << "modify_page_trails_in_cache begin";
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return false;
  }
  if (!isDrawableLayer(layer_no)) {
    LOG(ERROR) << "layer_no error:" << layer_no;
    return false;
  }
  int number = -1;
  CIMAGE* image = common->determine_cimage_and_seq(number, convert_layer(layer_no));
  // Both results need testing: an unknown layer gives -1 and null, while a known layer whose image
  // was never made gives a valid number with a null image.
  if (image == nullptr || number == -1) {
    LOG(ERROR) << "determine_cimage_and_seq error, layer_no:" << layer_no;
    return false;
  }
  // Reached only after the layer and its image have been checked, so a wrong layer leaves the open
  // page and the caller's vector as they were.
  common->PAGETRAILS = std::move(trails);
  // A moved-from vector is valid but its content is unspecified; clearing it makes sure that the
  // caller sees an empty one.
  trails.clear();
  if (!process_non_normal_trails(common->PAGETRAILS, deviceSize(common->ROTATION_TYPE), MACHINETYPE, page)) {
    LOG(ERROR) << "process_non_normal_trails error";
    return false;
  }
  // Uses the strokes as process_non_normal_trails left them, and redraws the image of the edited
  // layer alone; the other layers' images stay as they are.
  redrawTrails(image, common->PAGETRAILS, convert_layer(layer_no), nullptr, cv::Point(0, 0), false, true);
  // The undo and redo entries were recorded for the strokes just replaced, so they are dropped.
  // The whole edit then counts as one unsaved step.
  qv_trail_operate().clear_refund_restore(common);
  common->UNSAVED_STEPS += 1;
  LOG(INFO) << "modify_page_trails_in_cache cost time:" << timer.duration();
  return true;
}

bool PennibrixApi::clean_page_layer_from_file(std::string& path, int page, std::string& layer_name) {
  QV_TIMER timer;
  LOG(INFO) << "clean_page_layer_from_file begin";
  LOG(INFO) << "parameters "
            << " file_path:" << path << " page_num:" << page << " layer_name:" << layer_name;
  // Only the drawable layers hold strokes; any other name would clear the
  // main layer's strokes while writing a layer of another name.
  const std::vector<std::string>& drawable = drawableLayers();
  if (std::find(drawable.begin(), drawable.end(), layer_name) == drawable.end()) {
    LOG(ERROR) << "layer_name error:" << layer_name;
    return false;
  }
  const int layer = convert_layer(layer_name);
  Fileindex index;
  Filefeature file;
  Pagefeature record;
  if (!loadEverything(path, page, index, file, record)) return false;
  std::vector<TrailContainer> kept;
  for (const TrailContainer& t : record.trails) {
    if (t.layer != layer) kept.push_back(t);
  }
  // `kept` is a subset of the page's strokes, so equal sizes prove that the layer had none; the
  // file is then left unwritten and the call still succeeds.
  if (kept.size() == record.trails.size()) {
    LOG(INFO) << "no trails clean, return true directly";
    return true;
  }
  record.trails = kept;
  // Nothing in this method writes titles or links again, so their entries are removed only when
  // the main layer is cleaned; for LAYER1 to LAYER3 they have to stay in the index.
  if (layer_name == "MAINLAYER") dropTitlesAndLinks(index, page);
  qvchange::AppendStep step(path);
  int code = step.open("open file failed.errno:", true);
  if (code != QV_SUCCESS) return step.finish(code, 0, "fclose error") == QV_SUCCESS;
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
  QvfileProcess process;
  Layerfeature layerRecord;
  // `kept` has no stroke of this layer left, and only this layer's bitmap is appended, as the
  // other layers have not changed.
  if (process.write_layer_bitmap(path, step.fp(), record, layerRecord, kept, size, layer_name, true) != 0) {
    LOG(ERROR) << "write_layer_bitmap failed";
    return step.finish(QV_ERR_WRITE, 0, "fclose error") == QV_SUCCESS;
  }
  // The strokes of the remaining layers are written again as a whole, then appendPageIndexTail
  // derives the page keys from the same `kept` list, which keeps bitmap, strokes and page record
  // in agreement.
  if (process.write_unoriginal_trails(step.fp(), record, kept, false) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return step.finish(QV_ERR_WRITE, 0, "fclose error") == QV_SUCCESS;
  }
  code = appendPageIndexTail(step.fp(), record, index, page, kept);
  if (step.finish(code, QV_ERR_CLOSE, "fclose error") != QV_SUCCESS) return false;
  LOG(INFO) << "clean_page_layer_from_file cost time:" << timer.duration();
  return true;
}
