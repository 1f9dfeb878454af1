#include "qv_jni/qv_trail_convert.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <type_traits>

#include "draw_line/adjusttrailcontainer.h"
#include "native-lib.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_trail_kind.h"
#include "tools/ulog.h"

namespace {

// ---- Engine to Java -------------------------------------------------------------------

void setString(JNIEnv* env, jobject target, jfieldID field, const std::string& text) {
  jstring value = str2jstring(env, text);
  env->SetObjectField(target, field, value);
  freeRef(env, value, false);
}

void setObject(JNIEnv* env, jobject target, jfieldID field, jobject value) {
  env->SetObjectField(target, field, value);
  freeRef(env, value, false);
}

jobject newRect(JNIEnv* env, int left, int top, int right, int bottom) {
  return env->NewObject(g_jni_rect_class, g_jni_rect_method_init, left, top, right, bottom);
}

template <typename Array, typename Element, typename New, typename Fill>
void setArray(JNIEnv* env, jobject target, jfieldID field, const std::vector<Element>& values, New make, Fill fill) {
  const jsize n = static_cast<jsize>(values.size());
  Array array = (env->*make)(n);
  if (array == nullptr) return;
  if (n > 0) (env->*fill)(array, 0, n, values.data());
  setObject(env, target, field, array);
}

void setInts(JNIEnv* env, jobject target, jfieldID field, const std::vector<jint>& values) {
  setArray<jintArray>(env, target, field, values, &JNIEnv::NewIntArray, &JNIEnv::SetIntArrayRegion);
}
void setShorts(JNIEnv* env, jobject target, jfieldID field, const std::vector<jshort>& values) {
  setArray<jshortArray>(env, target, field, values, &JNIEnv::NewShortArray, &JNIEnv::SetShortArrayRegion);
}
void setLongs(JNIEnv* env, jobject target, jfieldID field, const std::vector<jlong>& values) {
  setArray<jlongArray>(env, target, field, values, &JNIEnv::NewLongArray, &JNIEnv::SetLongArrayRegion);
}
void setFloats(JNIEnv* env, jobject target, jfieldID field, const std::vector<jfloat>& values) {
  setArray<jfloatArray>(env, target, field, values, &JNIEnv::NewFloatArray, &JNIEnv::SetFloatArrayRegion);
}
void setBools(JNIEnv* env, jobject target, jfieldID field, const std::vector<jboolean>& values) {
  setArray<jbooleanArray>(env, target, field, values, &JNIEnv::NewBooleanArray, &JNIEnv::SetBooleanArrayRegion);
}

std::vector<jint> pointInts(const std::vector<cv::Point>& points) {
  std::vector<jint> out;
  out.reserve(points.size() * 2);
  for (const cv::Point& p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

std::vector<jfloat> pointFloats(const std::vector<cv::Point2f>& points) {
  std::vector<jfloat> out;
  out.reserve(points.size() * 2);
  for (const cv::Point2f& p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

void setContours(JNIEnv* env, jobject target, const std::vector<std::vector<cv::Point2f>>& contours) {
  jclass floatArray = env->FindClass("[F");
  if (floatArray == nullptr) return;
  jobjectArray outer = env->NewObjectArray(static_cast<jsize>(contours.size()), floatArray, nullptr);
  for (size_t i = 0; outer != nullptr && i < contours.size(); ++i) {
    const std::vector<jfloat> xy = pointFloats(contours[i]);
    jfloatArray inner = env->NewFloatArray(static_cast<jsize>(xy.size()));
    if (inner == nullptr) break;
    if (!xy.empty()) env->SetFloatArrayRegion(inner, 0, static_cast<jsize>(xy.size()), xy.data());
    env->SetObjectArrayElement(outer, static_cast<jsize>(i), inner);
    env->DeleteLocalRef(inner);
  }
  if (outer != nullptr) setObject(env, target, g_jni_traildata_field_contours, outer);
  env->DeleteLocalRef(floatArray);
}

int derivedProcessMode(const TrailContainer& trail) {
  if (trail.penType == 3) return 7;
  if (trail.penType != 9 && trail.penColor == 255) return 11;
  if (trail.rrd.predictName == "fiveStarsSignal") return 0;
  if (trail.penType == 4) return 1;
  if (trail.penType == 9) return 14;
  return 0;
}

// Recognition points of the stroke at the size: x, y, action (0 first, 2
// last, 1 between) and time, at least three points. Empty when the stroke
// does not go to recognition or keeps no point inside the size.
struct RecognPoints {
  std::vector<jint> xy;
  std::vector<jint> actions;
  std::vector<jlong> times;
};

RecognPoints recognitionPoints(const TrailContainer& trail, const CIMAGESIZE& size) {
  RecognPoints out;
  // Pen type 3 takes its recognition points from the rubber outline, which
  // the stroke editor fills; such strokes get none here.
  if (trail.penType == 3 || !is_need_recognize_trail(trail)) return out;
  std::vector<cv::Point> mapped;
  mappingTrailPoints2imageSize(trail, size.width, size.height, mapped, 0);
  std::vector<cv::Point> points;
  for (const cv::Point& p : mapped) {
    if (p.x < size.width && p.y < size.height) points.push_back(p);
  }
  if (points.empty()) return out;
  while (points.size() < 3) points.push_back(points.back());
  const int64_t t = trail.timestamp.empty() ? 0 : trail.timestamp.front();
  for (size_t k = 0; k < points.size(); ++k) {
    out.xy.push_back(points[k].x);
    out.xy.push_back(points[k].y);
    out.actions.push_back(k == 0 ? 0 : (k + 1 == points.size() ? 2 : 1));
    out.times.push_back(static_cast<jlong>(t + static_cast<int64_t>(k)));
  }
  return out;
}

// Ellipse fit of a geometry stroke's points: all zero for fewer than five.
cv::RotatedRect fitGeometryEllipse(const std::vector<cv::Point>& points) {
  std::vector<cv::Point2f> kept;
  if (points.size() > 100) {
    cv::Point last = points.front();
    kept.emplace_back(last);
    for (const cv::Point& p : points) {
      const cv::Point d = p - last;
      if (d.x * d.x + d.y * d.y >= 1) {
        kept.emplace_back(p);
        last = p;
      }
    }
  } else {
    for (const cv::Point& p : points) kept.emplace_back(p);
  }
  if (kept.size() < 5) return cv::RotatedRect(cv::Point2f(0, 0), cv::Size2f(0, 0), 0);
  return cv::fitEllipse(kept);
}

bool isGeometryName(const std::string& name) {
  return name == "curveLine" || name == "GEO_circle" || name == "GEO_ellipse" || name == "GEO_polygon" ||
         name == "straightLine" || name == "curvePolygon";
}

jobject geometryOf(JNIEnv* env, const TrailContainer& trail, const CIMAGESIZE& size) {
  GeometryInfo info;
  const std::string& name = trail.rrd.predictName;
  if (isGeometryName(name)) {
    info.pen_type = trail.penType;
    info.pen_color = trail.penColor;
    info.pen_width = trail.m_thickness;
    mappingTrailPoints2imageSize(trail, size.width, size.height, info.points, 0);
    if (name == "GEO_ellipse" || name == "GEO_circle") {
      const cv::RotatedRect fit = fitGeometryEllipse(info.points);
      info.ellipse_center = cv::Point(static_cast<int>(std::nearbyint(fit.center.x)),
                                      static_cast<int>(std::nearbyint(fit.center.y)));
      info.ellipse_major_axis_radius = static_cast<int>(std::lround(fit.size.width));
      info.ellipse_minor_axis_radius = static_cast<int>(std::lround(fit.size.height));
      info.ellipse_angle = static_cast<double>(fit.angle);
    }
  }
  return convert_geometryinfo_to_java(env, info);
}

// ---- Java to engine ---------------------------------------------------------------------

std::string getString(JNIEnv* env, jobject source, jfieldID field) {
  jstring value = static_cast<jstring>(env->GetObjectField(source, field));
  std::string text = jstring2str(env, value);
  freeRef(env, value, false);
  return text;
}

// The elements of a primitive array field; false for a null field.
template <typename Array, typename Element, typename Get>
bool getArray(JNIEnv* env, jobject source, jfieldID field, std::vector<Element>& out, Get get) {
  Array array = static_cast<Array>(env->GetObjectField(source, field));
  if (array == nullptr) return false;
  const jsize n = env->GetArrayLength(array);
  out.resize(static_cast<size_t>(n));
  if (n > 0) (env->*get)(array, 0, n, out.data());
  env->DeleteLocalRef(array);
  return true;
}

bool getInts(JNIEnv* env, jobject source, jfieldID field, std::vector<jint>& out) {
  return getArray<jintArray>(env, source, field, out, &JNIEnv::GetIntArrayRegion);
}

bool getFloats(JNIEnv* env, jobject source, jfieldID field, std::vector<jfloat>& out) {
  return getArray<jfloatArray>(env, source, field, out, &JNIEnv::GetFloatArrayRegion);
}

// A shift rectangle from an android.graphics.Rect; null leaves it as it was.
// The local reference is deleted.
void readRect(JNIEnv* env, jobject value, cv::Rect& rect) {
  if (value == nullptr) return;
  // The four stored ints travel as left, top, right, bottom unchanged.
  rect.x = env->GetIntField(value, g_jni_rect_field_left);
  rect.y = env->GetIntField(value, g_jni_rect_field_top);
  rect.width = env->GetIntField(value, g_jni_rect_field_right);
  rect.height = env->GetIntField(value, g_jni_rect_field_bottom);
  env->DeleteLocalRef(value);
}

void getRect(JNIEnv* env, jobject source, jfieldID field, cv::Rect& rect) {
  readRect(env, env->GetObjectField(source, field), rect);
}

// The recognition result from a JniRecogResultData; null leaves it as it
// was. The local reference is deleted.
void readRrd(JNIEnv* env, jobject value, RecogResultData& rrd) {
  if (value == nullptr) return;
  jstring name = static_cast<jstring>(env->CallObjectMethod(value, g_jni_recogresultdata_method_get_predict_name));
  if (!env->ExceptionCheck()) {
    RecogResultData read;
    read.predictName = jstring2str(env, name);
    int* const coordinates[] = {&read.upLeftPointX, &read.upLeftPointY,    &read.keyPointX,
                                &read.keyPointY,    &read.downRightPointX, &read.downRightPointY};
    const jmethodID getters[] = {g_jni_recogresultdata_method_get_up_left_x,    g_jni_recogresultdata_method_get_up_left_y,
                                 g_jni_recogresultdata_method_get_key_point_x,  g_jni_recogresultdata_method_get_key_point_y,
                                 g_jni_recogresultdata_method_get_down_right_x, g_jni_recogresultdata_method_get_down_right_y};
    bool complete = true;
    for (size_t i = 0; complete && i < 6; ++i) {
      *coordinates[i] = env->CallIntMethod(value, getters[i]);
      complete = !env->ExceptionCheck();
    }
    // A getter that threw leaves the record as it was; the exception stays for the caller.
    if (complete) rrd = read;
  }
  freeRef(env, name, false);
  env->DeleteLocalRef(value);
}

void getRrd(JNIEnv* env, jobject source, RecogResultData& rrd) {
  readRrd(env, env->GetObjectField(source, g_jni_traildata_field_rrd), rrd);
}

// Strokes of the document application carry no write-disable areas.
void clearDocumentAreas(TrailContainer& trail) {
  if (trail.writeAppName == "penniBrixDocument") std::vector<FlagRect>().swap(trail.disableAreaList);
}

// Reads a JniTrailContainer through its getters. Every Java call is checked;
// the first Java exception stops the reading: later getters are not called,
// their members keep their values and the exception stays pending for the
// caller.
class MirrorReader {
 public:
  MirrorReader(JNIEnv* env, jobject source) : env_(env), source_(source) {}
  bool ok() const { return ok_; }

  // Calls of `getter` on `object` (the mirror when not given).
  jint i(jmethodID getter, jobject object = nullptr) { return call(&JNIEnv::CallIntMethod, object, getter, jint(0)); }
  jshort s(jmethodID getter, jobject object) { return call(&JNIEnv::CallShortMethod, object, getter, jshort(0)); }
  jlong j(jmethodID getter, jobject object) { return call(&JNIEnv::CallLongMethod, object, getter, jlong(0)); }
  bool z(jmethodID getter, jobject object) {
    return call(&JNIEnv::CallBooleanMethod, object, getter, jboolean(JNI_FALSE)) != JNI_FALSE;
  }

  void read(jmethodID getter, int& out) {
    const jint v = i(getter);
    if (ok_) out = v;
  }
  void read(jmethodID getter, bool& out) {
    const bool v = z(getter, nullptr);
    if (ok_) out = v;
  }
  void read(jmethodID getter, uint8_t& out) {
    const bool v = z(getter, nullptr);
    if (ok_) out = v ? 1 : 0;
  }
  void read(jmethodID getter, double& out) {
    const jdouble v = call(&JNIEnv::CallDoubleMethod, nullptr, getter, jdouble(0));
    if (ok_) out = v;
  }
  void read(jmethodID getter, std::string& out) {
    auto value = static_cast<jstring>(call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr)));
    if (ok_) out = jstring2str(env_, value);
    freeRef(env_, value, false);
  }
  // Rect and JniRecogResultData getters; null leaves the member as it was.
  void readRect(jmethodID getter, cv::Rect& out) {
    jobject value = call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr));
    if (ok_) ::readRect(env_, value, out);
  }
  void readRrd(jmethodID getter, RecogResultData& out) {
    jobject value = call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr));
    if (ok_) ::readRrd(env_, value, out);
    ok_ = ok_ && !env_->ExceptionCheck();
  }
  // Calls `each(element)` for every element of the java.util.ArrayList that
  // `getter` returns (of `list` itself when the getter is null) that is an
  // instance of `elementClass`; each element's reference is deleted after
  // its call. A null list, or one that is not an ArrayList, reads as empty;
  // elements of another class are skipped.
  template <typename Each>
  void readList(jmethodID getter, jclass elementClass, const char* what, Each each, jobject list = nullptr) {
    const bool own = getter != nullptr;
    if (own) list = call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr));
    if (!ok_ || list == nullptr) return;
    if (!env_->IsInstanceOf(list, g_jni_list_class)) {
      LOG(ERROR) << "generate_trail_by_jnitrail: " << what << " is not a java.util.ArrayList";
    } else {
      const jint n = i(g_jni_list_method_size, list);
      for (jint k = 0; ok_ && k < n; ++k) {
        jobject element = call(&JNIEnv::CallObjectMethod, list, g_jni_list_method_get, jobject(nullptr), k);
        if (!ok_) break;
        if (element != nullptr && env_->IsInstanceOf(element, elementClass)) {
          each(element);
        } else {
          LOG(ERROR) << "generate_trail_by_jnitrail: " << what << " element " << k << " skipped";
        }
        freeRef(env_, element, false);
      }
    }
    if (own) env_->DeleteLocalRef(list);
  }

 private:
  template <typename R, typename Call, typename... Args>
  R call(Call method, jobject object, jmethodID getter, R fallback, Args... args) {
    if (!ok_) return fallback;
    const R value = (env_->*method)(object != nullptr ? object : source_, getter, args...);
    if (env_->ExceptionCheck()) {
      ok_ = false;
      if constexpr (std::is_same_v<R, jobject>) {
        if (value != nullptr) env_->DeleteLocalRef(value);
      }
      return fallback;
    }
    return value;
  }

  JNIEnv* env_;
  jobject source_;
  bool ok_ = true;
};

// Fills the stroke from a JniTrailContainer (rows 1 to 57 and the user
// data, in order); false when a Java call threw.
bool fillFromMirror(JNIEnv* env, jobject source, TrailContainer& trail) {
  MirrorReader in(env, source);
  in.read(g_jni_trailcontainer_method_get_flag_penup, trail.flagPenUp);
  in.read(g_jni_trailcontainer_method_get_flag_special, trail.flagSpecial);
  in.read(g_jni_trailcontainer_method_get_pre_num, trail.preNum);
  in.read(g_jni_trailcontainer_method_get_font_height, trail.fontHeight);
  in.read(g_jni_trailcontainer_method_get_font_width, trail.fontWidth);
  in.read(g_jni_trailcontainer_method_get_page_num, trail.pageNum);
  in.read(g_jni_trailcontainer_method_get_layer_num, trail.layer);
  in.read(g_jni_trailcontainer_method_get_pen_color, trail.penColor);
  in.read(g_jni_trailcontainer_method_get_pen_type, trail.penType);
  in.read(g_jni_trailcontainer_method_get_rec_mod, trail.recMod);
  in.read(g_jni_trailcontainer_method_get_m_thickness, trail.m_thickness);
  in.read(g_jni_trailcontainer_method_get_trail_num, trail.trailNum);
  in.read(g_jni_trailcontainer_method_get_walcom_emr_type, trail.walcomEmrType);
  in.readRrd(g_jni_trailcontainer_method_get_rrd, trail.rrd);
  in.read(g_jni_trailcontainer_method_get_max_x, trail.maxX);
  in.read(g_jni_trailcontainer_method_get_max_y, trail.maxY);
  in.read(g_jni_trailcontainer_method_get_m_emr_point_axis, trail.m_emrPointAxis);
  in.read(g_jni_trailcontainer_method_get_m_mupdf_chapter, trail.m_mupdfChapter);
  in.read(g_jni_trailcontainer_method_get_m_mupdf_position, trail.m_mupdfPosition);
  in.read(g_jni_trailcontainer_method_get_m_mupdf_offset_x, trail.m_mupdfOffsetX);
  in.read(g_jni_trailcontainer_method_get_m_mupdf_offset_y, trail.m_mupdfOffsetY);
  in.read(g_jni_trailcontainer_method_get_write_app_name, trail.writeAppName);
  in.readList(g_jni_trailcontainer_method_get_disable_area_list, g_jni_flagrect_class, "disable_area_list",
              [&](jobject e) {
                FlagRect f{in.i(g_jni_flagrect_method_get_x, e),     in.i(g_jni_flagrect_method_get_y, e),
                           in.i(g_jni_flagrect_method_get_width, e), in.i(g_jni_flagrect_method_get_height, e),
                           in.i(g_jni_flagrect_method_get_flag, e),  in.i(g_jni_flagrect_method_get_coor_origin, e)};
                if (in.ok()) trail.disableAreaList.push_back(f);
              });
  in.readList(g_jni_trailcontainer_method_get_m_points, g_jni_point_class, "m_points", [&](jobject e) {
    trail.m_points.emplace_back(env->GetIntField(e, g_jni_point_field_x), env->GetIntField(e, g_jni_point_field_y));
  });
  in.readList(g_jni_trailcontainer_method_get_pressures, g_jni_short_class, "pressures", [&](jobject e) {
    const jshort v = in.s(g_jni_short_method_shortvalue, e);
    if (in.ok()) trail.pressures.push_back(static_cast<uint16_t>(v));
  });
  in.readList(g_jni_trailcontainer_method_get_angles, g_jni_kelvopoint_class, "angles", [&](jobject e) {
    const kelvoPoint a{in.s(g_jni_kelvopoint_method_get_x, e), in.s(g_jni_kelvopoint_method_get_y, e)};
    if (in.ok()) trail.angles.push_back(a);
  });
  in.readList(g_jni_trailcontainer_method_get_flag_draw, g_jni_boolean_class, "flag_draw", [&](jobject e) {
    const bool v = in.z(g_jni_boolean_method_booleanvalue, e);
    if (in.ok()) trail.flagDraw.push_back(v);
  });
  in.read(g_jni_trailcontainer_method_get_m_trail_status, trail.m_trailStatus);
  in.read(g_jni_trailcontainer_method_get_m_copy, trail.m_copy);
  in.read(g_jni_trailcontainer_method_get_m_trail_num_in_page, trail.m_trailNumInPage);
  in.read(g_jni_trailcontainer_method_get_m_before_shift_angle, trail.m_beforeShiftAngle);
  in.read(g_jni_trailcontainer_method_get_m_after_shift_angle, trail.m_afterShiftAngle);
  in.readRect(g_jni_trailcontainer_method_get_m_before_shift_rect, trail.m_beforeShiftRect);
  in.readRect(g_jni_trailcontainer_method_get_m_after_shift_rect, trail.m_afterShiftRect);
  const auto ints = [&](std::vector<int32_t>& into) {
    return [&in, &into](jobject e) {
      const jint v = in.i(g_jni_integer_method_intvalue, e);
      if (in.ok()) into.push_back(v);
    };
  };
  in.readList(g_jni_trailcontainer_method_get_m_control_nums, g_jni_integer_class, "m_control_nums",
              ints(trail.m_controlNums));
  in.read(g_jni_trailcontainer_method_get_m_group_num, trail.m_groupNum);
  in.read(g_jni_trailcontainer_method_get_m_group_nest, trail.m_groupNest);
  in.read(g_jni_trailcontainer_method_get_m_group_end, trail.m_groupEnd);
  in.read(g_jni_trailcontainer_method_get_m_render_flag, trail.m_renderFlag);
  if (in.ok()) trail.m_contoursSrc.clear();
  in.readList(g_jni_trailcontainer_method_get_m_contours_src, g_jni_list_class, "m_contours_src", [&](jobject e) {
    std::vector<cv::Point2f> contour;
    in.readList(nullptr, g_jni_pointf_class, "contour", [&](jobject p) {
      contour.emplace_back(env->GetFloatField(p, g_jni_pointf_field_x), env->GetFloatField(p, g_jni_pointf_field_y));
    }, e);
    if (in.ok()) trail.m_contoursSrc.push_back(std::move(contour));
  });
  if (in.ok()) trail.m_hierarchy.clear();
  in.readList(g_jni_trailcontainer_method_get_m_hierarchy, g_jni_vec4i_class, "m_hierarchy", [&](jobject e) {
    const cv::Vec4i h(in.i(g_jni_vec4i_method_get_x, e), in.i(g_jni_vec4i_method_get_y, e),
                      in.i(g_jni_vec4i_method_get_z, e), in.i(g_jni_vec4i_method_get_w, e));
    if (in.ok()) trail.m_hierarchy.push_back(h);
  });
  in.read(g_jni_trailcontainer_method_get_m_trail_father, trail.m_trailFather);
  in.read(g_jni_trailcontainer_method_get_m_factor_resize, trail.m_factorResize);
  in.read(g_jni_trailcontainer_method_get_m_filter_flag, trail.m_filterFlag);
  in.read(g_jni_trailcontainer_method_get_m_flag_draw_use_cont, trail.m_flagDrawUseCont);
  in.read(g_jni_trailcontainer_method_get_m_rotate_angle, trail.m_rotateAngle);
  in.readList(g_jni_trailcontainer_method_get_erase_line_trail_num, g_jni_integer_class, "erase_line_trail_num",
              ints(trail.eraseLineTrailNum));
  in.read(g_jni_trailcontainer_method_get_m_redraw_width, trail.m_redrawWidth);
  in.read(g_jni_trailcontainer_method_get_m_redraw_height, trail.m_redrawHeight);
  in.read(g_jni_trailcontainer_method_get_m_trail_type, trail.m_trailType);
  in.read(g_jni_trailcontainer_method_get_m_recogn_flag, trail.m_recognFlag);
  in.read(g_jni_trailcontainer_method_get_m_link_info, trail.m_linkInfo);
  in.read(g_jni_trailcontainer_method_get_m_link_image_string, trail.m_linkImageString);
  in.read(g_jni_trailcontainer_method_get_m_custom_string, trail.m_customString);
  in.read(g_jni_trailcontainer_method_get_m_draw_version, trail.m_drawVersion);
  in.readList(g_jni_trailcontainer_method_get_m_mark_pen_d_fill_dir, g_jni_pointf_class, "m_mark_pen_d_fill_dir",
              [&](jobject e) {
                trail.m_MarkPenDFillDir.emplace_back(env->GetFloatField(e, g_jni_pointf_field_x),
                                                     env->GetFloatField(e, g_jni_pointf_field_y));
              });
  in.readList(g_jni_trailcontainer_method_get_timestamp, g_jni_long_class, "timestamp", [&](jobject e) {
    const jlong v = in.j(g_jni_long_method_longvalue, e);
    if (in.ok()) trail.timestamp.push_back(v);
  });
  in.read(g_jni_trailcontainer_method_get_m_userData, trail.m_userData);
  clearDocumentAreas(trail);
  return in.ok();
}

// The strokes of a java.util.ArrayList of mirrors of `mirrorClass`, in list
// order, each filled by `fill(element, stroke)`; elements of another class
// are skipped, and a Java exception, or a fill that gives false, ends the
// list before that stroke.
template <typename Fill>
std::vector<TrailContainer> strokesOfList(JNIEnv* env, jobject list, jclass mirrorClass, const char* who,
                                          const char* mirrorName, Fill fill) {
  std::vector<TrailContainer> trails;
  if (list == nullptr) return trails;
  if (!env->IsInstanceOf(list, g_jni_list_class)) {
    LOG(ERROR) << who << ": the list is not a java.util.ArrayList";
    return trails;
  }
  const jint n = env->CallIntMethod(list, g_jni_list_method_size);
  if (env->ExceptionCheck() || n <= 0) return trails;
  trails.reserve(static_cast<size_t>(n));
  for (jint i = 0; i < n; ++i) {
    jobject element = env->CallObjectMethod(list, g_jni_list_method_get, i);
    if (env->ExceptionCheck()) break;
    if (element == nullptr || !env->IsInstanceOf(element, mirrorClass)) {
      LOG(ERROR) << who << ": element " << i << " is not a " << mirrorName;
      freeRef(env, element, false);
      continue;
    }
    TrailContainer trail;
    const bool whole = fill(element, trail) && !env->ExceptionCheck();
    env->DeleteLocalRef(element);
    if (!whole) break;
    trails.push_back(std::move(trail));
  }
  return trails;
}

}  // namespace

void generate_jnitraildata_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                    TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                    int processMode, jobject target) {
  const auto setInt = [&](jfieldID field, jint value) { env->SetIntField(target, field, value); };
  const auto setBool = [&](jfieldID field, bool value) {
    env->SetBooleanField(target, field, value ? JNI_TRUE : JNI_FALSE);
  };
  setInt(g_jni_traildata_field_flag_penup, trail.flagPenUp);
  setInt(g_jni_traildata_field_flag_special, trail.flagSpecial);
  setInt(g_jni_traildata_field_pre_num, trail.preNum);
  setInt(g_jni_traildata_field_font_height, trail.fontHeight);
  setInt(g_jni_traildata_field_font_width, trail.fontWidth);
  setInt(g_jni_traildata_field_page_num, trail.pageNum);
  setInt(g_jni_traildata_field_layer_num, trail.layer);
  setInt(g_jni_traildata_field_pen_color, trail.penColor);
  setInt(g_jni_traildata_field_pen_type, trail.penType);
  setInt(g_jni_traildata_field_rec_mod, trail.recMod);
  setInt(g_jni_traildata_field_m_thickness, trail.m_thickness);
  setInt(g_jni_traildata_field_trail_num, trail.trailNum);
  setInt(g_jni_traildata_field_walcom_emr_type, trail.walcomEmrType);
  {
    jstring name = str2jstring(env, trail.rrd.predictName);
    jobject rrd = env->NewObject(g_jni_recogresultdata_class, g_jni_recogresultdata_method_init, name,
                                 trail.rrd.upLeftPointX, trail.rrd.upLeftPointY, trail.rrd.keyPointX,
                                 trail.rrd.keyPointY, trail.rrd.downRightPointX, trail.rrd.downRightPointY);
    freeRef(env, name, false);
    setObject(env, target, g_jni_traildata_field_rrd, rrd);
  }
  setInt(g_jni_traildata_field_max_x, trail.maxX);
  setInt(g_jni_traildata_field_max_y, trail.maxY);
  setInt(g_jni_traildata_field_m_emr_point_axis, trail.m_emrPointAxis);
  setInt(g_jni_traildata_field_m_mupdf_chapter, trail.m_mupdfChapter);
  setInt(g_jni_traildata_field_m_mupdf_position, trail.m_mupdfPosition);
  setInt(g_jni_traildata_field_m_mupdf_offset_x, trail.m_mupdfOffsetX);
  setInt(g_jni_traildata_field_m_mupdf_offset_y, trail.m_mupdfOffsetY);
  setString(env, target, g_jni_traildata_field_write_app_name, trail.writeAppName);
  {
    std::vector<jint> areas;
    areas.reserve(trail.disableAreaList.size() * 6);
    for (const FlagRect& f : trail.disableAreaList) areas.insert(areas.end(), {f.x, f.y, f.width, f.height, f.flag, f.coorOrigin});
    setInts(env, target, g_jni_traildata_field_disable_area, areas);
  }
  setInts(env, target, g_jni_traildata_field_points, pointInts(trail.m_points));
  setShorts(env, target, g_jni_traildata_field_pressures,
            std::vector<jshort>(trail.pressures.begin(), trail.pressures.end()));
  {
    std::vector<jshort> angles;
    angles.reserve(trail.angles.size() * 2);
    for (const kelvoPoint& a : trail.angles) {
      angles.push_back(a.x);
      angles.push_back(a.y);
    }
    setShorts(env, target, g_jni_traildata_field_angles, angles);
  }
  setBools(env, target, g_jni_traildata_field_flag_draw,
           std::vector<jboolean>(trail.flagDraw.begin(), trail.flagDraw.end()));
  setInt(g_jni_traildata_field_m_trail_status, trail.m_trailStatus);
  setInt(g_jni_traildata_field_m_copy, trail.m_copy);
  setInt(g_jni_traildata_field_m_trail_num_in_page, trail.m_trailNumInPage);
  setInt(g_jni_traildata_field_m_before_shift_angle, trail.m_beforeShiftAngle);
  setInt(g_jni_traildata_field_m_after_shift_angle, trail.m_afterShiftAngle);
  const cv::Rect& before = trail.m_beforeShiftRect;
  setObject(env, target, g_jni_traildata_field_m_before_shift_rect,
            newRect(env, before.x, before.y, before.width, before.height));
  const cv::Rect& after = trail.m_afterShiftRect;
  setObject(env, target, g_jni_traildata_field_m_after_shift_rect,
            newRect(env, after.x, after.y, after.width, after.height));
  setInts(env, target, g_jni_traildata_field_control_nums, trail.m_controlNums);
  setInt(g_jni_traildata_field_m_group_num, trail.m_groupNum);
  setInt(g_jni_traildata_field_m_group_nest, trail.m_groupNest);
  setBool(g_jni_traildata_field_m_group_end, trail.m_groupEnd);
  setBool(g_jni_traildata_field_m_render_flag, trail.m_renderFlag != 0);
  setContours(env, target, trail.m_contoursSrc);
  {
    std::vector<jint> hierarchy;
    hierarchy.reserve(trail.m_hierarchy.size() * 4);
    for (const cv::Vec4i& h : trail.m_hierarchy) hierarchy.insert(hierarchy.end(), {h[0], h[1], h[2], h[3]});
    setInts(env, target, g_jni_traildata_field_hierarchy, hierarchy);
  }
  setInt(g_jni_traildata_field_m_trail_father, trail.m_trailFather);
  env->SetDoubleField(target, g_jni_traildata_field_m_factor_resize, trail.m_factorResize);
  setBool(g_jni_traildata_field_m_filter_flag, trail.m_filterFlag != 0);
  setBool(g_jni_traildata_field_m_flag_draw_use_cont, trail.m_flagDrawUseCont != 0);
  setInt(g_jni_traildata_field_m_rotate_angle, trail.m_rotateAngle);
  setInts(env, target, g_jni_traildata_field_erase_line_trail_num, trail.eraseLineTrailNum);
  setInt(g_jni_traildata_field_m_redraw_width, trail.m_redrawWidth);
  setInt(g_jni_traildata_field_m_redraw_height, trail.m_redrawHeight);
  setInt(g_jni_traildata_field_m_trail_type, trail.m_trailType);
  setBool(g_jni_traildata_field_m_recogn_flag, trail.m_recognFlag != 0);
  setString(env, target, g_jni_traildata_field_m_link_info, trail.m_linkInfo);
  setString(env, target, g_jni_traildata_field_m_link_image_string, trail.m_linkImageString);
  setString(env, target, g_jni_traildata_field_m_custom_string, trail.m_customString);
  setInt(g_jni_traildata_field_m_draw_version, trail.m_drawVersion);
  setFloats(env, target, g_jni_traildata_field_mark_pen_d_fill_dir, pointFloats(trail.m_MarkPenDFillDir));
  setLongs(env, target, g_jni_traildata_field_timestamp,
           std::vector<jlong>(trail.timestamp.begin(), trail.timestamp.end()));
  const int mode = modeGiven ? processMode : derivedProcessMode(trail);
  setInt(g_jni_traildata_field_process_mod, mode);
  setInt(g_jni_traildata_field_recogn_trail_type, get_recogn_trail_type(mode));
  setObject(env, target, g_jni_traildata_field_refresh_rect,
            newRect(env, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height));
  const RecognPoints recogn = withRecognition ? recognitionPoints(trail, recognitionSize) : RecognPoints{};
  setInts(env, target, g_jni_traildata_field_recogn_xy, recogn.xy);
  setInts(env, target, g_jni_traildata_field_recogn_flags, recogn.actions);
  setLongs(env, target, g_jni_traildata_field_recogn_timestamps, recogn.times);
  setObject(env, target, g_jni_traildata_field_geometry_info, geometryOf(env, trail, geometrySize));
  setString(env, target, g_jni_traildata_field_m_userData, trail.m_userData);
}

jobject generate_jnitraildatas_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize,
                                         const CIMAGESIZE& geometrySize, std::vector<TrailContainer>& trails,
                                         bool withRecognition, bool modesGiven, cv::Rect clip,
                                         const std::vector<int>& processModes) {
  jobject list = g_jni_list_method_init_capacity != nullptr
                     ? env->NewObject(g_jni_list_class, g_jni_list_method_init_capacity,
                                      static_cast<jint>(trails.size()))
                     : env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < trails.size(); ++i) {
    jobject mirror = env->NewObject(g_jni_traildata_class, g_jni_traildata_method_init);
    if (mirror == nullptr) break;
    const int mode = modesGiven && i < processModes.size() ? processModes[i] : 0;
    generate_jnitraildata_by_trail(env, recognitionSize, geometrySize, trails[i], withRecognition, modesGiven, clip,
                                   mode, mirror);
    env->CallBooleanMethod(list, g_jni_list_method_add, mirror);
    env->DeleteLocalRef(mirror);
    if (env->ExceptionCheck()) break;
  }
  return list;
}

void generate_trail_by_jnitraildata(JNIEnv* env, jobject source, TrailContainer& trail) {
  const auto getInt = [&](jfieldID field) { return env->GetIntField(source, field); };
  const auto getBool = [&](jfieldID field) { return env->GetBooleanField(source, field) == 1; };
  trail.flagPenUp = getInt(g_jni_traildata_field_flag_penup);
  trail.flagSpecial = getInt(g_jni_traildata_field_flag_special);
  trail.preNum = getInt(g_jni_traildata_field_pre_num);
  trail.fontHeight = getInt(g_jni_traildata_field_font_height);
  trail.fontWidth = getInt(g_jni_traildata_field_font_width);
  trail.pageNum = getInt(g_jni_traildata_field_page_num);
  trail.layer = getInt(g_jni_traildata_field_layer_num);
  trail.penColor = getInt(g_jni_traildata_field_pen_color);
  trail.penType = getInt(g_jni_traildata_field_pen_type);
  trail.recMod = getInt(g_jni_traildata_field_rec_mod);
  trail.m_thickness = getInt(g_jni_traildata_field_m_thickness);
  trail.trailNum = getInt(g_jni_traildata_field_trail_num);
  trail.walcomEmrType = getInt(g_jni_traildata_field_walcom_emr_type);
  getRrd(env, source, trail.rrd);
  trail.maxX = getInt(g_jni_traildata_field_max_x);
  trail.maxY = getInt(g_jni_traildata_field_max_y);
  trail.m_emrPointAxis = getInt(g_jni_traildata_field_m_emr_point_axis);
  trail.m_mupdfChapter = getInt(g_jni_traildata_field_m_mupdf_chapter);
  trail.m_mupdfPosition = getInt(g_jni_traildata_field_m_mupdf_position);
  trail.m_mupdfOffsetX = getInt(g_jni_traildata_field_m_mupdf_offset_x);
  trail.m_mupdfOffsetY = getInt(g_jni_traildata_field_m_mupdf_offset_y);
  trail.writeAppName = getString(env, source, g_jni_traildata_field_write_app_name);
  std::vector<jint> ints;
  if (getInts(env, source, g_jni_traildata_field_disable_area, ints)) {
    for (size_t i = 0; i + 6 <= ints.size(); i += 6) {
      trail.disableAreaList.push_back(FlagRect{ints[i], ints[i + 1], ints[i + 2], ints[i + 3], ints[i + 4], ints[i + 5]});
    }
  }
  if (getInts(env, source, g_jni_traildata_field_points, ints)) {
    for (size_t i = 0; i + 2 <= ints.size(); i += 2) trail.m_points.emplace_back(ints[i], ints[i + 1]);
  }
  std::vector<jshort> shorts;
  if (getArray<jshortArray>(env, source, g_jni_traildata_field_pressures, shorts, &JNIEnv::GetShortArrayRegion)) {
    for (jshort s : shorts) trail.pressures.push_back(static_cast<uint16_t>(s));
  }
  if (getArray<jshortArray>(env, source, g_jni_traildata_field_angles, shorts, &JNIEnv::GetShortArrayRegion)) {
    for (size_t i = 0; i + 2 <= shorts.size(); i += 2) trail.angles.push_back(kelvoPoint{shorts[i], shorts[i + 1]});
  }
  std::vector<jboolean> bools;
  if (getArray<jbooleanArray>(env, source, g_jni_traildata_field_flag_draw, bools,
                              &JNIEnv::GetBooleanArrayRegion)) {
    for (jboolean b : bools) trail.flagDraw.push_back(b != 0);
  }
  trail.m_trailStatus = getInt(g_jni_traildata_field_m_trail_status);
  trail.m_copy = getInt(g_jni_traildata_field_m_copy);
  trail.m_trailNumInPage = getInt(g_jni_traildata_field_m_trail_num_in_page);
  trail.m_beforeShiftAngle = getInt(g_jni_traildata_field_m_before_shift_angle);
  trail.m_afterShiftAngle = getInt(g_jni_traildata_field_m_after_shift_angle);
  getRect(env, source, g_jni_traildata_field_m_before_shift_rect, trail.m_beforeShiftRect);
  getRect(env, source, g_jni_traildata_field_m_after_shift_rect, trail.m_afterShiftRect);
  if (getInts(env, source, g_jni_traildata_field_control_nums, ints)) trail.m_controlNums.assign(ints.begin(), ints.end());
  trail.m_groupNum = getInt(g_jni_traildata_field_m_group_num);
  trail.m_groupNest = getInt(g_jni_traildata_field_m_group_nest);
  trail.m_groupEnd = getBool(g_jni_traildata_field_m_group_end);
  trail.m_renderFlag = getBool(g_jni_traildata_field_m_render_flag) ? 1 : 0;
  if (auto outer = static_cast<jobjectArray>(env->GetObjectField(source, g_jni_traildata_field_contours))) {
    trail.m_contoursSrc.clear();
    const jsize n = env->GetArrayLength(outer);
    for (jsize i = 0; i < n; ++i) {
      std::vector<cv::Point2f> contour;
      auto inner = static_cast<jfloatArray>(env->GetObjectArrayElement(outer, i));
      if (inner != nullptr) {
        std::vector<jfloat> xy(static_cast<size_t>(env->GetArrayLength(inner)));
        if (!xy.empty()) env->GetFloatArrayRegion(inner, 0, static_cast<jsize>(xy.size()), xy.data());
        for (size_t k = 0; k + 2 <= xy.size(); k += 2) contour.emplace_back(xy[k], xy[k + 1]);
        env->DeleteLocalRef(inner);
      }
      trail.m_contoursSrc.push_back(std::move(contour));
    }
    env->DeleteLocalRef(outer);
  }
  if (getInts(env, source, g_jni_traildata_field_hierarchy, ints)) {
    trail.m_hierarchy.clear();
    for (size_t i = 0; i + 4 <= ints.size(); i += 4) trail.m_hierarchy.emplace_back(ints[i], ints[i + 1], ints[i + 2], ints[i + 3]);
  }
  trail.m_trailFather = getInt(g_jni_traildata_field_m_trail_father);
  trail.m_factorResize = env->GetDoubleField(source, g_jni_traildata_field_m_factor_resize);
  trail.m_filterFlag = getBool(g_jni_traildata_field_m_filter_flag) ? 1 : 0;
  trail.m_flagDrawUseCont = getBool(g_jni_traildata_field_m_flag_draw_use_cont) ? 1 : 0;
  trail.m_rotateAngle = getInt(g_jni_traildata_field_m_rotate_angle);
  if (getInts(env, source, g_jni_traildata_field_erase_line_trail_num, ints)) {
    trail.eraseLineTrailNum.assign(ints.begin(), ints.end());
  }
  trail.m_redrawWidth = getInt(g_jni_traildata_field_m_redraw_width);
  trail.m_redrawHeight = getInt(g_jni_traildata_field_m_redraw_height);
  trail.m_trailType = getInt(g_jni_traildata_field_m_trail_type);
  trail.m_recognFlag = getBool(g_jni_traildata_field_m_recogn_flag) ? 1 : 0;
  trail.m_linkInfo = getString(env, source, g_jni_traildata_field_m_link_info);
  trail.m_linkImageString = getString(env, source, g_jni_traildata_field_m_link_image_string);
  trail.m_customString = getString(env, source, g_jni_traildata_field_m_custom_string);
  trail.m_drawVersion = getInt(g_jni_traildata_field_m_draw_version);
  std::vector<jfloat> floats;
  if (getFloats(env, source, g_jni_traildata_field_mark_pen_d_fill_dir, floats)) {
    for (size_t i = 0; i + 2 <= floats.size(); i += 2) trail.m_MarkPenDFillDir.emplace_back(floats[i], floats[i + 1]);
  }
  std::vector<jlong> longs;
  if (getArray<jlongArray>(env, source, g_jni_traildata_field_timestamp, longs, &JNIEnv::GetLongArrayRegion)) {
    trail.timestamp.insert(trail.timestamp.end(), longs.begin(), longs.end());
  }
  trail.m_userData = getString(env, source, g_jni_traildata_field_m_userData);
  clearDocumentAreas(trail);
}

std::vector<TrailContainer> generate_trails_by_jnitraildatas(JNIEnv* env, jobject list) {
  return strokesOfList(env, list, g_jni_traildata_class, "generate_trails_by_jnitraildatas", "JniTrailData",
                       [env](jobject element, TrailContainer& trail) {
                         generate_trail_by_jnitraildata(env, element, trail);
                         return true;
                       });
}

void generate_trail_by_jnitrail(JNIEnv* env, jobject source, TrailContainer& trail) {
  if (source == nullptr) return;
  fillFromMirror(env, source, trail);
}

std::vector<TrailContainer> generate_trails_by_jnitrails(JNIEnv* env, jobject list) {
  return strokesOfList(env, list, g_jni_trailcontainer_class, "generate_trails_by_jnitrails", "JniTrailContainer",
                       [env](jobject element, TrailContainer& trail) { return fillFromMirror(env, element, trail); });
}

namespace {

// A new java/util/ArrayList holding one element per value, made by `make`;
// each element's local reference is deleted once added.
template <typename Values, typename Make>
jobject newListOf(JNIEnv* env, const Values& values, Make make) {
  if (env->ExceptionCheck()) return nullptr;
  jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (list == nullptr) return nullptr;
  for (const auto& value : values) {
    jobject element = make(value);
    if (element == nullptr || env->ExceptionCheck()) {
      if (element != nullptr) env->DeleteLocalRef(element);
      break;
    }
    env->CallBooleanMethod(list, g_jni_list_method_add, element);
    env->DeleteLocalRef(element);
    if (env->ExceptionCheck()) break;
  }
  return list;
}

jobject newIntegerList(JNIEnv* env, const std::vector<int>& values) {
  return newListOf(env, values, [&](int v) {
    return env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, v);
  });
}

jobject newPointFList(JNIEnv* env, const std::vector<cv::Point2f>& points) {
  return newListOf(env, points, [&](const cv::Point2f& p) {
    return env->NewObject(g_jni_pointf_class, g_jni_pointf_method_init, p.x, p.y);
  });
}

}  // namespace

void generate_jnitrail_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                int processMode, jobject target) {
  // After a Java exception no further setter is called; it stays pending
  // for the caller.
  const auto setInt = [&](jmethodID setter, jint value) {
    if (!env->ExceptionCheck()) env->CallVoidMethod(target, setter, value);
  };
  const auto setBool = [&](jmethodID setter, bool value) {
    if (!env->ExceptionCheck()) env->CallVoidMethod(target, setter, value ? JNI_TRUE : JNI_FALSE);
  };
  const auto setObj = [&](jmethodID setter, jobject value) {
    if (!env->ExceptionCheck()) env->CallVoidMethod(target, setter, value);
    if (value != nullptr) env->DeleteLocalRef(value);
  };
  const auto setText = [&](jmethodID setter, const std::string& text) {
    if (!env->ExceptionCheck()) setObj(setter, str2jstring(env, text));
  };
  const auto rect = [&](int a, int b, int c, int d) {
    return env->ExceptionCheck() ? nullptr : newRect(env, a, b, c, d);
  };
  setInt(g_jni_trailcontainer_method_set_flag_penup, trail.flagPenUp);
  setInt(g_jni_trailcontainer_method_set_flag_special, trail.flagSpecial);
  setInt(g_jni_trailcontainer_method_set_pre_num, trail.preNum);
  setInt(g_jni_trailcontainer_method_set_font_height, trail.fontHeight);
  setInt(g_jni_trailcontainer_method_set_font_width, trail.fontWidth);
  setInt(g_jni_trailcontainer_method_set_page_num, trail.pageNum);
  setInt(g_jni_trailcontainer_method_set_layer_num, trail.layer);
  setInt(g_jni_trailcontainer_method_set_pen_color, trail.penColor);
  setInt(g_jni_trailcontainer_method_set_pen_type, trail.penType);
  setInt(g_jni_trailcontainer_method_set_rec_mod, trail.recMod);
  setInt(g_jni_trailcontainer_method_set_m_thickness, trail.m_thickness);
  setInt(g_jni_trailcontainer_method_set_trail_num, trail.trailNum);
  setInt(g_jni_trailcontainer_method_set_walcom_emr_type, trail.walcomEmrType);
  if (!env->ExceptionCheck()) {
    jstring name = str2jstring(env, trail.rrd.predictName);
    jobject rrd = env->NewObject(g_jni_recogresultdata_class, g_jni_recogresultdata_method_init, name,
                                 trail.rrd.upLeftPointX, trail.rrd.upLeftPointY, trail.rrd.keyPointX,
                                 trail.rrd.keyPointY, trail.rrd.downRightPointX, trail.rrd.downRightPointY);
    freeRef(env, name, false);
    setObj(g_jni_trailcontainer_method_set_rrd, rrd);
  }
  setInt(g_jni_trailcontainer_method_set_max_x, trail.maxX);
  setInt(g_jni_trailcontainer_method_set_max_y, trail.maxY);
  setInt(g_jni_trailcontainer_method_set_m_emr_point_axis, trail.m_emrPointAxis);
  setInt(g_jni_trailcontainer_method_set_m_mupdf_chapter, trail.m_mupdfChapter);
  setInt(g_jni_trailcontainer_method_set_m_mupdf_position, trail.m_mupdfPosition);
  setInt(g_jni_trailcontainer_method_set_m_mupdf_offset_x, trail.m_mupdfOffsetX);
  setInt(g_jni_trailcontainer_method_set_m_mupdf_offset_y, trail.m_mupdfOffsetY);
  setText(g_jni_trailcontainer_method_set_write_app_name, trail.writeAppName);
  setObj(g_jni_trailcontainer_method_set_disable_area_list, newListOf(env, trail.disableAreaList, [&](const FlagRect& f) {
           return env->NewObject(g_jni_flagrect_class, g_jni_flagrect_method_init, f.x, f.y, f.width, f.height,
                                 f.flag, f.coorOrigin);
         }));
  setObj(g_jni_trailcontainer_method_set_m_points, newListOf(env, trail.m_points, [&](const cv::Point& p) {
           return env->NewObject(g_jni_point_class, g_jni_point_method_init, p.x, p.y);
         }));
  setObj(g_jni_trailcontainer_method_set_pressures, newListOf(env, trail.pressures, [&](uint16_t v) {
           return env->NewObject(g_jni_short_class, g_jni_short_method_init, static_cast<jshort>(v));
         }));
  setObj(g_jni_trailcontainer_method_set_angles, newListOf(env, trail.angles, [&](const kelvoPoint& a) {
           return env->NewObject(g_jni_kelvopoint_class, g_jni_kelvopoint_method_init, static_cast<jshort>(a.x),
                                 static_cast<jshort>(a.y));
         }));
  setObj(g_jni_trailcontainer_method_set_flag_draw, newListOf(env, trail.flagDraw, [&](bool v) {
           return env->NewObject(g_jni_boolean_class, g_jni_boolean_method_init, v ? JNI_TRUE : JNI_FALSE);
         }));
  setInt(g_jni_trailcontainer_method_set_m_trail_status, trail.m_trailStatus);
  setInt(g_jni_trailcontainer_method_set_m_copy, trail.m_copy);
  setInt(g_jni_trailcontainer_method_set_m_trail_num_in_page, trail.m_trailNumInPage);
  setInt(g_jni_trailcontainer_method_set_m_before_shift_angle, trail.m_beforeShiftAngle);
  setInt(g_jni_trailcontainer_method_set_m_after_shift_angle, trail.m_afterShiftAngle);
  const cv::Rect& before = trail.m_beforeShiftRect;
  setObj(g_jni_trailcontainer_method_set_m_before_shift_rect, rect(before.x, before.y, before.width, before.height));
  const cv::Rect& after = trail.m_afterShiftRect;
  setObj(g_jni_trailcontainer_method_set_m_after_shift_rect, rect(after.x, after.y, after.width, after.height));
  setObj(g_jni_trailcontainer_method_set_m_control_nums, newIntegerList(env, trail.m_controlNums));
  setInt(g_jni_trailcontainer_method_set_m_group_num, trail.m_groupNum);
  setInt(g_jni_trailcontainer_method_set_m_group_nest, trail.m_groupNest);
  setBool(g_jni_trailcontainer_method_set_m_group_end, trail.m_groupEnd);
  setBool(g_jni_trailcontainer_method_set_m_render_flag, trail.m_renderFlag != 0);
  setObj(g_jni_trailcontainer_method_set_m_contours_src,
         newListOf(env, trail.m_contoursSrc, [&](const std::vector<cv::Point2f>& c) { return newPointFList(env, c); }));
  setObj(g_jni_trailcontainer_method_set_m_hierarchy, newListOf(env, trail.m_hierarchy, [&](const cv::Vec4i& h) {
           return env->NewObject(g_jni_vec4i_class, g_jni_vec4i_method_init, h[0], h[1], h[2], h[3]);
         }));
  setInt(g_jni_trailcontainer_method_set_m_trail_father, trail.m_trailFather);
  if (!env->ExceptionCheck()) {
    env->CallVoidMethod(target, g_jni_trailcontainer_method_set_m_factor_resize,
                        static_cast<jdouble>(trail.m_factorResize));
  }
  setBool(g_jni_trailcontainer_method_set_m_filter_flag, trail.m_filterFlag != 0);
  setBool(g_jni_trailcontainer_method_set_m_flag_draw_use_cont, trail.m_flagDrawUseCont != 0);
  setInt(g_jni_trailcontainer_method_set_m_rotate_angle, trail.m_rotateAngle);
  setObj(g_jni_trailcontainer_method_set_erase_line_trail_num, newIntegerList(env, trail.eraseLineTrailNum));
  setInt(g_jni_trailcontainer_method_set_m_redraw_width, trail.m_redrawWidth);
  setInt(g_jni_trailcontainer_method_set_m_redraw_height, trail.m_redrawHeight);
  setInt(g_jni_trailcontainer_method_set_m_trail_type, trail.m_trailType);
  setBool(g_jni_trailcontainer_method_set_m_recogn_flag, trail.m_recognFlag != 0);
  setText(g_jni_trailcontainer_method_set_m_link_info, trail.m_linkInfo);
  setText(g_jni_trailcontainer_method_set_m_link_image_string, trail.m_linkImageString);
  setText(g_jni_trailcontainer_method_set_m_custom_string, trail.m_customString);
  setInt(g_jni_trailcontainer_method_set_m_draw_version, trail.m_drawVersion);
  setObj(g_jni_trailcontainer_method_set_m_mark_pen_d_fill_dir, newPointFList(env, trail.m_MarkPenDFillDir));
  setObj(g_jni_trailcontainer_method_set_timestamp, newListOf(env, trail.timestamp, [&](int64_t t) {
           return env->NewObject(g_jni_long_class, g_jni_long_method_init, static_cast<jlong>(t));
         }));
  const int mode = modeGiven ? processMode : derivedProcessMode(trail);
  setInt(g_jni_trailcontainer_method_set_process_mod, mode);
  setInt(g_jni_trailcontainer_method_set_recogn_trail_type, get_recogn_trail_type(mode));
  setObj(g_jni_trailcontainer_method_set_refresh_rect, rect(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height));
  {
    const RecognPoints recogn = withRecognition ? recognitionPoints(trail, recognitionSize) : RecognPoints{};
    std::vector<size_t> order(recogn.actions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    setObj(g_jni_trailcontainer_method_set_recogn_data, newListOf(env, order, [&](size_t i) {
             return env->NewObject(g_jni_recogndata_class, g_jni_recogndata_method_init, recogn.xy[2 * i],
                                   recogn.xy[2 * i + 1], recogn.actions[i], recogn.times[i]);
           }));
  }
  setObj(g_jni_trailcontainer_method_set_geometry_info,
         env->ExceptionCheck() ? nullptr : geometryOf(env, trail, geometrySize));
  setText(g_jni_trailcontainer_method_set_m_userData, trail.m_userData);
}

jobject generate_jnitrails_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                     std::vector<TrailContainer>& trails, bool withRecognition, bool modesGiven,
                                     cv::Rect clip, const std::vector<int>& processModes) {
  jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < trails.size(); ++i) {
    jobject mirror = env->NewObject(g_jni_trailcontainer_class, g_jni_trailcontainer_method_init);
    if (mirror == nullptr) break;
    const int mode = modesGiven && i < processModes.size() ? processModes[i] : 0;
    generate_jnitrail_by_trail(env, recognitionSize, geometrySize, trails[i], withRecognition, modesGiven, clip, mode,
                               mirror);
    if (!env->ExceptionCheck()) env->CallBooleanMethod(list, g_jni_list_method_add, mirror);
    env->DeleteLocalRef(mirror);
    if (env->ExceptionCheck()) break;
  }
  return list;
}
