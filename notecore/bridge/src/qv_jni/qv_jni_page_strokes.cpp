// Natives of PenniBrixNote for the strokes of a page: the open page's and a
// file page's strokes, text boxes and geometry shapes, selections, the fill
// pen, the partial eraser, page shifts and the changes of one layer of a file
// page. The natives that write a note hold its FileLock for the whole call,
// those that read a file page hold it shared; the facade members they call
// take none.
#include <jni.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_javacaller/qv_javacaller.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_jni/qv_trail_convert.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/ulog.h"

namespace {

using qvjni::EndLine;
using qvjni::NativeLog;

// Whether `list` is a java.util.ArrayList whose elements are all of `cls`
// (none null); a null list passes only when `nullAllowed`.
bool wholeList(JNIEnv* env, jobject list, jclass cls, const char* native, bool nullAllowed = false) {
  // A null list counts as "nothing given", which the modify natives accept for their delete and
  // insert lists.
  if (list == nullptr && nullAllowed) return true;
  jint fitting = 0;
  // Returning false from the visitor ends the walk, so the first element of another class decides
  // the result.
  const bool walked = qvjni::forEachElement(env, list, native, [&](jint i, jobject element) {
    if (!env->IsInstanceOf(element, cls)) {
      LOG(ERROR) << native << ": list element " << i << " is of another class";
      return false;
    }
    ++fitting;
    return true;
  });
  if (!walked) return false;
  // The walk skips null elements: a list holding one is refused.
  const jint n = env->CallIntMethod(list, g_jni_list_method_size);
  // size() is a Java call and may throw; its value means nothing then, so the exception is tested
  // before the comparison.
  if (env->ExceptionCheck()) return false;
  // For the list [a, null, b] the walk counts 2 fitting elements while size() says 3, so the list
  // is refused.
  if (n != fitting) {
    LOG(ERROR) << native << ": list holds a null element";
    return false;
  }
  return true;
}

// Reads the fields directly, without a null or class test. Callers must have ruled out null first.
cv::Point pointOf(JNIEnv* env, jobject point) {
  return cv::Point(env->GetIntField(point, g_jni_point_field_x), env->GetIntField(point, g_jni_point_field_y));
}

jobject newJniRect(JNIEnv* env, int x, int y, int w, int h) {
  return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, x, y, w, h);
}

// A static native that reads a file page: null strings refused with
// `failure`, then `body(path)`.
template <typename Result, typename Body>
Result onPath(JNIEnv* env, const char* native, Result failure, jstring jpath, Body&& body) {
  return qvjni::guarded(env, native, failure, [&]() -> Result {
    // Tested before the conversion, so `body` only runs with a string that Java really passed.
    if (qvjni::anyNull({jpath}, native)) return failure;
    return body(jstring2str(env, jpath));
  });
}

// A writing native's body under the path's FileLock; an empty path is refused.
template <typename Result, typename Body>
Result locked(const std::string& path, Result failure, Body&& body) {
  // Refused before the lock is created, so no lock is ever taken here for an empty path.
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return failure;
  }
  // No access mode is given, unlike in readLocked. The lock object lives until body() has
  // returned, so load, change and save inside one body form a single step for others using the
  // note's lock.
  qvjni::NoteLock lock(path);
  if (!lock.held()) return failure;
  return body();
}

// A reading native's body under the path's FileLock, shared with the other
// readers of the path.
template <typename Result, typename Body>
Result readLocked(const std::string& path, Result failure, Body&& body) {
  // An empty path is not refused here as it is in locked(); what to answer for it is left to the
  // body.
  qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
  if (!lock.held()) return failure;
  return body();
}

// One step of the partial eraser: start (0), go on (1) or end (2).
jboolean askDeletedTrailStep(JNIEnv* env, QvCommon& common, jstring appName, int layer, int askFlag) {
  LOG(INFO) << "app_name:" << jstring2str(env, appName) << " layer_int:" << layer << " ask_flag:" << askFlag;
  // The steps share state in the context: ERASETRAILS, the strokes being erased from, and
  // TRAILERASERCIMAGE, the eraser's image. Start fills them, the following steps reuse them, and
  // end releases them without looking at the layer or calling Java.
  switch (askFlag) {
    case 2:
      // Swapping with a temporary gives the memory back at once; clear() would keep the capacity
      // of what may be a whole page of strokes.
      std::vector<TrailContainer>().swap(common.ERASETRAILS);
      free_cimage(common.TRAILERASERCIMAGE);
      return JNI_TRUE;
    case 0:
      // A copy of the page's strokes: the eraser steps are handed this list, not PAGETRAILS
      // itself.
      common.ERASETRAILS = common.PAGETRAILS;
      break;
    case 1:
      // Going on needs the image that a start step made. Without it there is no erasing in
      // progress, and the step is refused.
      if (common.TRAILERASERCIMAGE == nullptr) {
        LOG(ERROR) << "TRAILERASERCIMAGE nullptr";
        return JNI_FALSE;
      }
      break;
    default:
      LOG(ERROR) << "unknown ask_flag";
      return JNI_FALSE;
  }
  // Only 0 to 3 are valid layer numbers. The test stands before convert_layer, so that it never
  // sees another value.
  if (layer < 0 || layer > 3) {
    LOG(ERROR) << "unknown layer name";
    return JNI_FALSE;
  }
  int number = -1;
  // The layer's image is wanted for its size alone; `number` has to be passed but is not used.
  CIMAGE* image = common.determine_cimage_and_seq(number, convert_layer(layer));
  if (image == nullptr) {
    LOG(ERROR) << "unknown layer name";
    return JNI_FALSE;
  }
  // A reference to the context's pointer, so that the image created below is stored in the context
  // and is still there at the next step.
  CIMAGE*& eraser = common.TRAILERASERCIMAGE;
  // The image is kept while it has the layer's size. It is made anew at the first start, or when
  // the size changed, for example from 1400x1800 to 1800x1400 after a turn of the page.
  if (eraser == nullptr || eraser->width != image->width || eraser->height != image->height) {
    free_cimage(eraser);
    eraser = kelvoCreateImage(image->width, image->height, 1, 0);
    // The header may exist while its pixel buffer does not, so both are tested before the image is
    // passed on.
    if (eraser == nullptr || eraser->p == nullptr) {
      LOG(ERROR) << "TRAILERASERCIMAGE nullptr || TRAILERASERCIMAGE->p nullptr";
      return JNI_FALSE;
    }
  }
  // The call needs places for a stroke and a number to return; this native tells Java only whether
  // the step succeeded.
  QvjavaCaller caller;
  TrailContainer unused;
  int left = 0;
  if (!caller.askDeletedTrailByJava(&common, eraser, appName, common.ERASETRAILS, unused, layer, askFlag, left)) {
    LOG(ERROR) << "askDeletedTrailByJava error";
    return JNI_FALSE;
  }
  return JNI_TRUE;
}

// Shifts the strokes of the page's main layer by (-leftRight, -upDown) and
// saves the page; the caller holds the path's lock.
jboolean movePage(QvCommon& common, const std::string& path, int page, int upDown, int leftRight) {
  // The page is loaded into the context first, because the steps below work on the context's
  // PAGETRAILS and MAINLAYERCIMAGE. Success is 0 here, whereas the save at the end returns true.
  if (QvfileLoad().load_note_page(&common, path, page, "MAINLAYER", common.ROTATION_TYPE, MACHINETYPE, false) != 0) {
    LOG(ERROR) << "load_note_page error";
    return JNI_FALSE;
  }
  // Fetched after the load and not before, since loading may replace the context's image.
  CIMAGE* main = common.MAINLAYERCIMAGE;
  if (main == nullptr) {
    LOG(ERROR) << "load_note_page error";
    return JNI_FALSE;
  }
  // A page without strokes has nothing to move.
  const cv::Rect rect =
      common.PAGETRAILS.empty() ? cv::Rect(0, 0, 0, 0) : get_shift_trails_rect(common.PAGETRAILS, main);
  // An empty rectangle skips just the shift. The redraw and the save below still run.
  if (rect.width != 0 && rect.height != 0) {
    // The shift comes from Java: the moved strokes must stay in the page
    // coordinates, tested before the difference is formed.
    const int64_t x = static_cast<int64_t>(rect.x) - leftRight, y = static_cast<int64_t>(rect.y) - upDown;
    // Both the top left and the bottom right corner must fit, as a rectangle can start within the
    // range and end outside it.
    if (!page_point_fits(x, y) || !page_point_fits(x + rect.width, y + rect.height)) {
      LOG(ERROR) << "page move out of range: up_down " << upDown << " left_right " << leftRight;
      return JNI_FALSE;
    }
    // The casts lose nothing after the test above. With a rectangle at (100, 200) sized 50x40,
    // leftRight 30 and upDown -20, the result is (70, 220) with the same size: positive values
    // move left and up, negative ones right and down.
    const cv::Rect moved(static_cast<int>(x), static_cast<int>(y), rect.width, rect.height);
    // Copies the header only; the pixels are still those of `main`. The call gets this copy, so
    // changes to the header's fields do not reach the context's image.
    CIMAGE record = *main;
    // `moved` has the size of the old rectangle and both rotations are the same, so this resize
    // comes down to a plain shift.
    if (!resize_lasso_trails(common.PAGETRAILS, record, moved, 0, common.ROTATION_TYPE, common.ROTATION_TYPE,
                             convert_machine_type(MACHINETYPE), 0)) {
      LOG(ERROR) << "resize_lasso_trails error";
      return JNI_FALSE;
    }
  }
  // The image still shows the strokes at their old place. It is redrawn from the shifted list
  // before the save, so that picture and strokes agree.
  redrawTrails(main, common.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  if (!QvfileChange().save_note_page(&common, path, page, "MAINLAYER", common.PAGETRAILS, MACHINETYPE,
                                     common.ROTATION_TYPE, false)) {
    LOG(ERROR) << "save_note_page error";
    return JNI_FALSE;
  }
  return JNI_TRUE;
}

// The geometry description of a JniGeometryInfo through its getters; false
// when Java failed.
bool readGeometry(JNIEnv* env, jobject info, GeometryInfo& out) {
  // Each Java call in this method is followed by an exception test, because JNI allows hardly any
  // further call while an exception is pending. A getter added here needs the same test.
  const auto ints = [&](jmethodID getter) { return env->CallIntMethod(info, getter); };
  out.pen_type = ints(g_jni_geometryinfo_method_get_geometry_pentype);
  if (env->ExceptionCheck()) return false;
  out.pen_color = ints(g_jni_geometryinfo_method_get_geometry_pencolor);
  if (env->ExceptionCheck()) return false;
  out.pen_width = ints(g_jni_geometryinfo_method_get_geometry_penwidth);
  if (env->ExceptionCheck()) return false;
  jstring type = static_cast<jstring>(env->CallObjectMethod(info, g_jni_geometryinfo_method_get_geometry_type));
  if (env->ExceptionCheck()) return false;
  out.geometry_type = jstring2str(env, type);
  freeRef(env, type, false);
  jobject centre = env->CallObjectMethod(info, g_jni_geometryinfo_method_get_geometry_ellipse_center_point);
  if (env->ExceptionCheck()) return false;
  // A shape without a centre is accepted and leaves the default in `out`. Whether the whole
  // description is usable is decided later by geometry_info_fits.
  if (centre != nullptr) {
    out.ellipse_center = pointOf(env, centre);
    env->DeleteLocalRef(centre);
  }
  out.ellipse_major_axis_radius = ints(g_jni_geometryinfo_method_get_geometry_ellipse_major_axis_radius);
  if (env->ExceptionCheck()) return false;
  out.ellipse_minor_axis_radius = ints(g_jni_geometryinfo_method_get_geometry_ellipse_minor_axis_radius);
  if (env->ExceptionCheck()) return false;
  out.ellipse_angle = env->CallDoubleMethod(info, g_jni_geometryinfo_method_get_geometry_ellipse_angle);
  if (env->ExceptionCheck()) return false;
  jobject points = env->CallObjectMethod(info, g_jni_geometryinfo_method_get_geometry_points);
  if (env->ExceptionCheck()) return false;
  // No point list is not a failure: out.points stays empty, as for a shape described by centre and
  // radii.
  if (points == nullptr) return true;
  const bool read = qvjni::forEachElement(env, points, "generateGeometryTrail", [&](jint, jobject p) {
    // The class is tested before pointOf reads the fields, since field ids used on an object of
    // another class are undefined behaviour. One wrong element makes the whole read fail.
    if (!env->IsInstanceOf(p, g_jni_point_class)) return false;
    out.points.push_back(pointOf(env, p));
    return true;
  });
  env->DeleteLocalRef(points);
  return read;
}

// The page's last stroke and the live strokes it controls.
jobject lastTrailInfo(JNIEnv* env, QvCommon& common, NativeLog& log) {
  jobject info = env->NewObject(g_jni_lasttrailinfo_class, g_jni_lasttrailinfo_method_init);
  if (info == nullptr || env->ExceptionCheck()) {
    LOG(ERROR) << "create JniLastTrailInfo failed";
    // The method writes its own closing lines to the log, so the automatic one is switched off.
    log.noEnd();
    return nullptr;
  }
  std::vector<TrailContainer>& trails = common.PAGETRAILS;
  // Passed twice to the converter, as source and as target size, so the strokes are not scaled on
  // their way to Java.
  const CIMAGESIZE size = get_cimagesize(common.ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  std::vector<TrailContainer> controlled;
  size_t controls = 0;
  // On an empty page the control stroke is left unset and the controlled list comes out empty; the
  // info object is still returned.
  if (!trails.empty()) {
    // The converter takes a list, so the last stroke is wrapped in one of length one and its
    // mirror taken back out at index 0.
    std::vector<TrailContainer> last = {trails.back()};
    jobject mirrors = generate_jnitrails_by_trails(env, size, size, last, true, false, cv::Rect(0, 0, 0, 0), {});
    if (mirrors == nullptr || env->ExceptionCheck()) return nullptr;
    jobject mirror = env->CallObjectMethod(mirrors, g_jni_list_method_get, 0);
    env->DeleteLocalRef(mirrors);
    if (env->ExceptionCheck()) return nullptr;
    env->SetObjectField(info, g_jni_lasttrailinfo_field_control_trail, mirror);
    env->DeleteLocalRef(mirror);
    // Counts the numbers the stroke names, not the strokes found. With {3, 5, 9} and stroke 5
    // deleted, the log says 3 while the list holds 2.
    controls = trails.back().m_controlNums.size();
    for (int number : trails.back().m_controlNums) {
      for (const TrailContainer& t : trails) {
        // Strokes are found by their number in the page, not by their index. A negative status
        // means the stroke is no longer live; the search goes on past it and stops at the first
        // live match. Numbers without a live stroke are dropped silently.
        if (t.m_trailNumInPage == number && t.m_trailStatus >= 0) {
          controlled.push_back(t);
          break;
        }
      }
    }
  }
  // Also called with no controlled strokes, so that Java gets an empty list in the field and not
  // null.
  jobject list = generate_jnitrails_by_trails(env, size, size, controlled, true, false, cv::Rect(0, 0, 0, 0), {});
  if (list == nullptr || env->ExceptionCheck()) return nullptr;
  env->SetObjectField(info, g_jni_lasttrailinfo_field_controlled_trails, list);
  env->DeleteLocalRef(list);
  if (trails.empty()) {
    LOG(INFO) << "getLastTrailInfo: End.////////// cost time:" << log.elapsedMs() << " empty pagetrails";
  } else {
    LOG(INFO) << "getLastTrailInfo: End.////////// cost time:" << log.elapsedMs() << " controlled_count:" << controls;
  }
  log.noEnd();
  return info;
}

}  // namespace

extern "C" {

// ---- The open page ---------------------------------------------------------------

JNIEXPORT jboolean JNICALL QV_NATIVE(askDeletedTrail)(JNIEnv* env, jobject note, jstring appName, jint layer,
                                                      jint askFlag) {
  return qvjni::withContext(env, note, "askDeletedTrail", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    NativeLog log("askDeletedTrail");
    if (qvjni::anyNull({appName}, "askDeletedTrail")) return JNI_FALSE;
    return askDeletedTrailStep(env, common, appName, layer, askFlag);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(movePageTrails)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                     jint upDown, jint leftRight) {
  return qvjni::withContext(env, note, "movePageTrails", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    NativeLog log("movePageTrails");
    if (qvjni::anyNull({jpath}, "movePageTrails")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " up_down:" << upDown << " left_right:" << leftRight;
    // The cast sets the helper's Result type to jboolean; JNI_FALSE on its own is a plain integer
    // constant and would make it int.
    return locked(path, jboolean(JNI_FALSE), [&] { return movePage(common, path, page, upDown, leftRight); });
  });
}

// Works on the open page in the context, with no path given, and so takes no file lock. The other
// natives without a path do the same.
JNIEXPORT jobject JNICALL QV_NATIVE(getCurrentPageGeometryTrails)(JNIEnv* env, jobject note, jstring layers) {
  return qvjni::withContext(env, note, "getCurrentPageGeometryTrails", jobject(nullptr),
                            [&](QvCommon& common) -> jobject {
                              if (qvjni::anyNull({layers}, "getCurrentPageGeometryTrails")) return nullptr;
                              const std::string seq = jstring2str(env, layers);
                              LOG(INFO) << "getCurrentPageGeometryTrails parameters: layer_seq:" << seq;
                              return PennibrixApi().get_cur_page_geometry_trails(env, &common, seq);
                            });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getRegionTrails)(JNIEnv* env, jobject note, jstring jpath) {
  return qvjni::withContext(env, note, "getRegionTrails", jobject(nullptr), [&](QvCommon& common) -> jobject {
    if (qvjni::anyNull({jpath}, "getRegionTrails")) return nullptr;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "getRegionTrails parameters: file_path_string:" << path;
    // The strokes asked for belong to the context, but the path is handed on as well, so the call
    // runs under the shared lock.
    return readLocked(path, jobject(nullptr), [&] { return PennibrixApi().get_region_trails(env, &common, path); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getCurPageTrails)(JNIEnv* env, jobject note, jstring jpath) {
  return qvjni::withContext(env, note, "getCurPageTrails", jobject(nullptr), [&](QvCommon& common) -> jobject {
    if (qvjni::anyNull({jpath}, "getCurPageTrails")) return nullptr;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "getCurPageTrails parameters: file_path_string:" << path;
    return readLocked(path, jobject(nullptr), [&] { return PennibrixApi().get_cur_page_trails(env, &common, path); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadRegionTextboxInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "loadRegionTextboxInfo", jobject(nullptr), [&](QvCommon& common) {
    return PennibrixApi().get_lasso_textboxinfo(env, &common);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getCurPageTextboxInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getCurPageTextboxInfo", jobject(nullptr), [&](QvCommon& common) {
    return PennibrixApi().get_curpage_textboxinfo(env, &common);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getSpecifyTrails)(JNIEnv* env, jobject note, jstring unused, jobject lasso) {
  (void)unused;
  return qvjni::withContext(env, note, "getSpecifyTrails", jobject(nullptr), [&](QvCommon& common) -> jobject {
    // The facade gets the raw object, so null and foreign classes are stopped here, before field
    // ids of the expected class are used on it.
    if (lasso == nullptr || !env->IsInstanceOf(lasso, g_jni_trailcontainer_class)) {
      LOG(ERROR) << "getSpecifyTrails: no lasso";
      return nullptr;
    }
    return PennibrixApi().get_specify_trails(env, &common, lasso);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getTextboxInfoByPoint)(JNIEnv* env, jobject note, jstring layerName,
                                                           jobject point) {
  return qvjni::withContext(env, note, "getTextboxInfoByPoint", jobject(nullptr), [&](QvCommon& common) -> jobject {
    if (qvjni::anyNull({layerName}, "getTextboxInfoByPoint")) return nullptr;
    if (point == nullptr) {
      LOG(ERROR) << "getTextboxInfoByPoint: point is null";
      return nullptr;
    }
    return PennibrixApi::get_textboxinfo_by_point(env, &common, jstring2str(env, layerName), pointOf(env, point));
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadRegionGeometryInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "loadRegionGeometryInfo", jobject(nullptr), [&](QvCommon& common) {
    return PennibrixApi::get_lasso_geometryinfo(env, &common);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateFillTrail)(JNIEnv* env, jobject note, jint page, jstring layerName,
                                                        jobject point, jint fillColor) {
  return qvjni::withContext(env, note, "generateFillTrail", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    if (qvjni::anyNull({layerName}, "generateFillTrail")) return JNI_FALSE;
    // pointOf does not test for null, so this must come before it.
    if (point == nullptr) {
      LOG(ERROR) << "generateFillTrail: point is null";
      return JNI_FALSE;
    }
    return PennibrixApi().generate_fill_trail(&common, page, jstring2str(env, layerName), pointOf(env, point),
                                              fillColor)
               ? JNI_TRUE
               : JNI_FALSE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getLastTrailInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getLastTrailInfo", jobject(nullptr), [&](QvCommon& common) -> jobject {
    // Starts without an automatic end line: lastTrailInfo writes the end itself, as that line
    // carries the time and the number of controlled strokes.
    NativeLog log("getLastTrailInfo:", true, EndLine::kNone);
    return lastTrailInfo(env, common, log);
  });
}

// Returns 0 when only the strokes in memory were changed, 1 when the page was also written to the
// file, and -1 on failure. Both lists may be null, meaning nothing to delete or nothing to insert.
JNIEXPORT jint JNICALL QV_NATIVE(modifyPageTrailsInCache)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                          jint layer, jobject deleteNums, jobject insert) {
  return qvjni::guarded(env, "modifyPageTrailsInCache", jint(-1), [&]() -> jint {
    NativeLog log("modifyPageTrailsInCache");
    QvCommon* common = qvjni::noteContext(env, note, "modifyPageTrailsInCache");
    if (common == nullptr) {
      LOG(ERROR) << "modifyPageTrailsInCache common=null";
      return -1;
    }
    if (qvjni::anyNull({jpath}, "modifyPageTrailsInCache")) return -1;
    // Checked before the lock, so that a bad list is refused without waiting for other users of
    // the note.
    if (!wholeList(env, deleteNums, g_jni_integer_class, "modifyPageTrailsInCache", true) ||
        !wholeList(env, insert, g_jni_traildata_class, "modifyPageTrailsInCache", true)) {
      return -1;
    }
    std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " layer:" << layer;
    return locked(path, jint(-1), [&]() -> jint {
      // What a failed load left is not the page: changed and written as
      // page `page` it would drop what the file holds there.
      if (common->page_write_refused("modifyPageTrailsInCache")) return -1;
      PennibrixApi api;
      PennibrixApi::ModifyPageTrailsCachePrepareResult plan =
          PennibrixApi::prepare_modify_page_trails_from_jni(env, layer, deleteNums, insert, common->PAGETRAILS);
      // The plan is tested first: if it could not be built, the call on the right is not reached
      // and the cache is not modified by it.
      if (!plan.success || !api.modify_page_trails_in_cache(common, layer, page, plan.trails)) return -1;
      // Only special strokes make the write to the file necessary at once; with ordinary ones the
      // job ends in the cache.
      if (!plan.has_special_trails) return 0;
      // Taken after the cache was modified, so the list written to the file contains the change.
      std::vector<TrailContainer> copy = common->PAGETRAILS;
      return api.write_page_trails_to_file_from_cache(common, path, page, copy, plan.layer_names) ? 1 : -1;
    });
  });
}

// ---- File pages ------------------------------------------------------------------

JNIEXPORT jboolean JNICALL QV_NATIVE(isFileContainBitmapTrail)(JNIEnv* env, jobject, jstring jpath, jobject pages) {
  return qvjni::guarded(env, "isFileContainBitmapTrail", jboolean(JNI_FALSE), [&]() -> jboolean {
    NativeLog log("isFileContainBitmapTrail");
    // A null path becomes an empty one and is answered with false below, together with a path that
    // does not exist.
    const std::string path = jpath == nullptr ? std::string() : jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty() || access(path.c_str(), F_OK) != 0) {
      LOG(ERROR) << "file_path_string empty or save_path_string empty or file_path_string not exist";
      return JNI_FALSE;
    }
    // Stays empty for a null list, which is how the loader is told to search every page. An empty
    // Java list yields the same empty vector and thus the same search.
    std::vector<int> numbers;
    // A null list means every page.
    if (pages != nullptr) {
      if (!wholeList(env, pages, g_jni_integer_class, "isFileContainBitmapTrail") ||
          !qvjni::readIntList(env, pages, numbers, "isFileContainBitmapTrail")) {
        return JNI_FALSE;
      }
    }
    const bool contains = QvfileLoad().is_file_contain_bitmap_trail(path, numbers);
    LOG(INFO) << (contains ? "contain bitmap trail" : "not contain bitmap trail");
    return contains ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getFilePageTrails)(JNIEnv* env, jobject, jstring jpath, jint page) {
  return onPath(env, "getFilePageTrails", jobject(nullptr), jpath, [&](const std::string& path) {
    LOG(INFO) << "getFilePageTrails parameters: file_path_string:" << path << " page_num_int:" << page;
    return readLocked(path, jobject(nullptr), [&] { return PennibrixApi().get_file_page_trails(env, path, page); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getFilePageTextboxInfo)(JNIEnv* env, jobject, jstring jpath, jint page) {
  return onPath(env, "getFilePageTextboxInfo", jobject(nullptr), jpath, [&](const std::string& path) {
    return readLocked(path, jobject(nullptr),
                      [&] { return PennibrixApi().get_filepage_textboxinfo(env, path, page); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getFileTextboxInfo)(JNIEnv* env, jobject, jstring jpath) {
  return qvjni::guarded(env, "getFileTextboxInfo", jobject(nullptr), [&]() -> jobject {
    // A null path gives an empty list, so Java can walk the result as usual. Null is returned when
    // the lock is not held, so callers must still expect it.
    if (qvjni::anyNull({jpath}, "getFileTextboxInfo")) {
      return env->NewObject(g_jni_list_class, g_jni_list_method_init);
    }
    const std::string path = jstring2str(env, jpath);
    return readLocked(path, jobject(nullptr), [&] { return PennibrixApi().get_file_textboxinfo(env, path); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(fetchPageDisableRects)(JNIEnv* env, jobject, jstring jpath, jint page,
                                                           jint rotation) {
  return qvjni::guarded(env, "fetchPageDisableRects", jobject(nullptr), [&]() -> jobject {
    // Answers a null path in the same way as getFileTextboxInfo, with an empty list.
    if (qvjni::anyNull({jpath}, "fetchPageDisableRects")) {
      return env->NewObject(g_jni_list_class, g_jni_list_method_init);
    }
    const std::string path = jstring2str(env, jpath);
    return readLocked(path, jobject(nullptr),
                      [&] { return PennibrixApi::get_page_disable_rects(env, path, page, rotation); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getSpecifyTrailsFromFile)(JNIEnv* env, jobject, jstring jpath, jint page,
                                                              jstring layerName, jobject lasso) {
  return qvjni::guarded(env, "getSpecifyTrailsFromFile", jobject(nullptr), [&]() -> jobject {
    if (qvjni::anyNull({jpath, layerName}, "getSpecifyTrailsFromFile")) return nullptr;
    if (lasso == nullptr || !env->IsInstanceOf(lasso, g_jni_trailcontainer_class)) {
      LOG(ERROR) << "getSpecifyTrailsFromFile: no lasso";
      return nullptr;
    }
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, layerName);
    LOG(INFO) << "getSpecifyTrailsFromFile parameters: file_path_string:" << path << " page_num_int:" << page
              << " layer_name:" << layer;
    return readLocked(path, jobject(nullptr),
                      [&] { return PennibrixApi::get_specify_trails_from_file(env, path, page, layer, lasso); });
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getTrailsRealRect)(JNIEnv* env, jobject, jint machineType, jint rotation,
                                                       jobject trails) {
  return qvjni::guarded(env, "getTrailsRealRect", jobject(nullptr), [&]() -> jobject {
    // A refused list gives a rectangle of zeros and not null, so the caller can read its fields
    // without a test.
    if (!wholeList(env, trails, g_jni_traildata_class, "getTrailsRealRect")) return newJniRect(env, 0, 0, 0, 0);
    return PennibrixApi::get_trails_real_rect(env, machineType, rotation, trails);
  });
}

// Draws just the strokes passed in. No file and no context is involved, hence neither a lock nor a
// note object; a null list is refused.
JNIEXPORT jobject JNICALL QV_NATIVE(renderPageTrails)(JNIEnv* env, jobject, jobject trails, jint rotation,
                                                      jint machineType, jint page) {
  return qvjni::guarded(env, "renderPageTrails", jobject(nullptr), [&]() -> jobject {
    NativeLog log("renderPageTrails");
    if (!wholeList(env, trails, g_jni_traildata_class, "renderPageTrails")) return nullptr;
    return PennibrixApi::render_page_trails_from_jni(env, trails, rotation, machineType, page);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(generateGeometryTrail)(JNIEnv* env, jobject, jint machineType, jint rotation,
                                                           jint drawVersion, jint page, jstring layerName,
                                                           jint trailNum, jobject info) {
  return qvjni::guarded(env, "generateGeometryTrail", jobject(nullptr), [&]() -> jobject {
    // Needed before readGeometry, which calls the getters by method id without testing the object
    // again.
    if (info == nullptr || !env->IsInstanceOf(info, g_jni_geometryinfo_class)) return nullptr;
    if (qvjni::anyNull({layerName}, "generateGeometryTrail")) return nullptr;
    NativeLog log("generateGeometryTrail:", true, EndLine::kNone);
    GeometryInfo geometry;
    // The numbers come from Java, so they are tested as a whole after reading and before any
    // stroke is computed from them.
    if (!readGeometry(env, info, geometry) || !geometry_info_fits(geometry)) return nullptr;
    const std::string machine = convert_machine_type(machineType);
    TrailContainer trail;
    // Fills `trail` in place. The stroke is neither added to a page nor saved; Java gets it back
    // and decides what to do with it.
    qv_trail_operate().generate_geometry_trail(trail, machine, rotation, drawVersion, page,
                                               jstring2str(env, layerName), trailNum, geometry);
    jobject mirror = env->NewObject(g_jni_traildata_class, g_jni_traildata_method_init);
    if (mirror == nullptr || env->ExceptionCheck()) return nullptr;
    // Derived from the same machine type and rotation the stroke was generated for, and used as
    // both sizes, so its coordinates are not scaled.
    const CIMAGESIZE size = get_cimagesize(rotation, machine);
    generate_jnitraildata_by_trail(env, size, size, trail, true, false, cv::Rect(0, 0, 0, 0), 0, mirror);
    LOG(INFO) << "generateGeometryTrail: End.////////// cost time:" << log.elapsedMs();
    return mirror;
  });
}

// ---- Writers of file pages, under the path's lock -----------------------------------

JNIEXPORT jboolean JNICALL QV_NATIVE(digestPagesResize)(JNIEnv* env, jobject, jstring jpath, jfloat scale) {
  return onPath(env, "digestPagesResize", jboolean(JNI_FALSE), jpath, [&](const std::string& path) -> jboolean {
    LOG(INFO) << "digestPagesResize parameters: file_path_string:" << path << " scale:" << scale;
    return locked(path, jboolean(JNI_FALSE), [&]() -> jboolean {
      if (PennibrixApi::digest_pages_resize(path, scale)) return JNI_TRUE;
      LOG(ERROR) << "digest_pages_resize error";
      return JNI_FALSE;
    });
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(modifyPageTrailsFromFile)(JNIEnv* env, jobject, jstring jpath, jint page,
                                                               jobject trails) {
  // The path comes by value, which gives the body a string of its own that is not const, unlike in
  // the natives that only read.
  return onPath(env, "modifyPageTrailsFromFile", jboolean(JNI_FALSE), jpath, [&](std::string path) -> jboolean {
    NativeLog log("modifyPageTrailsFromFile");
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    // The list is required here, while modifyPageTrailsInFile accepts null for both of its lists.
    if (!wholeList(env, trails, g_jni_traildata_class, "modifyPageTrailsFromFile")) return JNI_FALSE;
    return locked(path, jboolean(JNI_FALSE), [&] {
      return PennibrixApi().modify_page_trails_from_file(env, path, page, trails) ? JNI_TRUE : JNI_FALSE;
    });
  });
}

// Counterpart of modifyPageTrailsInCache for a page in the file: it takes the same layer, delete
// and insert arguments but no note object, and it answers only true or false.
JNIEXPORT jboolean JNICALL QV_NATIVE(modifyPageTrailsInFile)(JNIEnv* env, jobject, jstring jpath, jint page,
                                                             jint layer, jobject deleteNums, jobject insert) {
  return onPath(env, "modifyPageTrailsInFile", jboolean(JNI_FALSE), jpath, [&](std::string path) -> jboolean {
    NativeLog log("modifyPageTrailsInFile");
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " layer:" << layer;
    if (!wholeList(env, deleteNums, g_jni_integer_class, "modifyPageTrailsInFile", true) ||
        !wholeList(env, insert, g_jni_traildata_class, "modifyPageTrailsInFile", true)) {
      return JNI_FALSE;
    }
    return locked(path, jboolean(JNI_FALSE), [&] {
      return PennibrixApi().modify_page_trails_in_file(env, path, page, layer, deleteNums, insert) ? JNI_TRUE
                                                                                                   : JNI_FALSE;
    });
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(cleanPageLayerFromFile)(JNIEnv* env, jobject, jstring jpath, jint page,
                                                             jstring layerName) {
  return qvjni::guarded(env, "cleanPageLayerFromFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    // Both strings are tested together, which onPath cannot do as it knows only the path; that is
    // why this native uses guarded directly.
    if (qvjni::anyNull({jpath, layerName}, "cleanPageLayerFromFile")) return JNI_FALSE;
    std::string path = jstring2str(env, jpath);
    std::string layer = jstring2str(env, layerName);
    LOG(INFO) << "cleanPageLayerFromFile parameters: file_path_string:" << path << " page_num_int:" << page
              << " layer_name:" << layer;
    // The strings were converted before this point, so the lock is held just for the change of the
    // file itself.
    return locked(path, jboolean(JNI_FALSE), [&] {
      return PennibrixApi().clean_page_layer_from_file(path, page, layer) ? JNI_TRUE : JNI_FALSE;
    });
  });
}

}  // extern "C"
