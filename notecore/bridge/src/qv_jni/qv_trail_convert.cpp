/*
 * Converts pen strokes between the engine's TrailContainer and two Java mirrors:
 * JniTrailContainer, reached through setters and getters, and JniTrailData, whose fields are
 * accessed directly and hold sample lists as primitive arrays. A property table names a kind
 * struct for each member, and macros expand it into writeMirror, writeData, fillFromMirror and
 * fillFromData. The writers also send values computed from the stroke, which the readers do not
 * take back. MirrorWriter and MirrorReader stop at the first Java exception and leave it pending.
 * The list functions handle one stroke at a time inside a StrokeFrame.
 */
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
#include "qv_jni/qv_trail_properties.h"
#include "tools/ulog.h"

namespace {

// ---- Java objects ------------------------------------------------------------------------

// Local references made for one stroke, freed together when it is done, so a
// list of any length keeps only a handful alive.
class StrokeFrame {
 public:
  // PushLocalFrame returns 0 on success. On failure it leaves an OutOfMemoryError pending, so
  // callers test pushed() and stop before making any object.
  explicit StrokeFrame(JNIEnv* env) : env_(env), pushed_(env->PushLocalFrame(32) == 0) {}
  ~StrokeFrame() {
    // Popping without a successful push would discard a frame that belongs to the caller. Passing
    // null keeps no reference alive, so a mirror must already be in its list when the frame ends.
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  bool pushed() const { return pushed_; }
  StrokeFrame(const StrokeFrame&) = delete;
  StrokeFrame& operator=(const StrokeFrame&) = delete;

 private:
  JNIEnv* env_;
  bool pushed_;
};

// Returns a new local reference that the caller must delete, or null with a Java exception
// pending. The arguments are edges, not a width and a height.
jobject newRect(JNIEnv* env, int left, int top, int right, int bottom) {
  return env->NewObject(g_jni_rect_class, g_jni_rect_method_init, left, top, right, bottom);
}

jobject newRrd(JNIEnv* env, const RecogResultData& rrd) {
  jstring name = str2jstring(env, rrd.predictName);
  // Without the name no object is made. Callers get null and decide by the pending exception
  // whether Java failed.
  if (name == nullptr) return nullptr;
  jobject out = env->NewObject(g_jni_recogresultdata_class, g_jni_recogresultdata_method_init, name, rrd.upLeftPointX,
                               rrd.upLeftPointY, rrd.keyPointX, rrd.keyPointY, rrd.downRightPointX,
                               rrd.downRightPointY);
  // The new Java object holds its own reference to the name, so the local one can go at once, also
  // when NewObject returned null.
  env->DeleteLocalRef(name);
  return out;
}

jobject newPointF(JNIEnv* env, const cv::Point2f& p) {
  // The floats are widened to double by the variadic call, which is how JNI expects a float
  // argument to arrive.
  return env->NewObject(g_jni_pointf_class, g_jni_pointf_method_init, p.x, p.y);
}

// A new java.util.ArrayList of one element per value, made by `make`; each
// element's reference is deleted once it is added. Null when Java failed.
template <typename T, typename Make>
jobject javaList(JNIEnv* env, const std::vector<T>& values, Make make) {
  jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (list == nullptr) return nullptr;
  for (const T& v : values) {
    jobject element = make(env, v);
    // Stops before calling add with a failed element or with an exception pending, since JNI does
    // not allow ordinary calls in that state.
    if (element == nullptr || env->ExceptionCheck()) {
      if (element != nullptr) env->DeleteLocalRef(element);
      break;
    }
    env->CallBooleanMethod(list, g_jni_list_method_add, element);
    // Without this a stroke of several thousand points would hold as many local references until
    // its frame is popped, far beyond the 32 that StrokeFrame asks for.
    env->DeleteLocalRef(element);
    if (env->ExceptionCheck()) break;
  }
  if (env->ExceptionCheck()) {
    // A partly filled list is dropped when an exception is pending, so callers do not mistake it
    // for the whole. DeleteLocalRef is among the calls JNI permits in that state.
    env->DeleteLocalRef(list);
    return nullptr;
  }
  return list;
}

// A Java list of std::vector<bool> (a bit vector) goes element by element too.
template <typename Make>
jobject javaList(JNIEnv* env, const std::vector<bool>& values, Make make) {
  // The bits are widened to one char each and go through the general javaList above; the wrapper
  // turns each char back into a bool for `make`.
  const std::vector<char> bytes(values.begin(), values.end());
  return javaList(env, bytes, [&](JNIEnv* e, char b) { return make(e, b != 0); });
}

// Calls the setters of a JniTrailContainer; the first Java exception stops the
// writing and stays pending for the caller.
class MirrorWriter {
 public:
  // Borrows the target reference: it neither copies nor deletes it, so the mirror must stay
  // referenced while the writer is in use.
  MirrorWriter(JNIEnv* env, jobject target) : env_(env), target_(target) {}
  JNIEnv* env() const { return env_; }
  bool ok() const { return ok_; }

  template <typename V>
  void set(jmethodID setter, V value) {
    // The value goes through a variadic JNI call, which does not convert it to the setter's
    // parameter type. The kinds therefore cast to jint, jboolean or jdouble before they call; a
    // wrong type would make Java read a wrong value.
    if (!ok_) return;
    env_->CallVoidMethod(target_, setter, value);
    ok_ = !env_->ExceptionCheck();
  }
  // Sets an object made for the call and deletes it; a null object made
  // because Java failed stops the writing.
  void setObject(jmethodID setter, jobject value) {
    // The argument was built before this call, so an exception from building it is found here,
    // before the setter is called. A null value with nothing pending is still passed to the
    // setter.
    if (ok_ && env_->ExceptionCheck()) ok_ = false;
    if (ok_) set(setter, value);
    // Runs also after a failure, so ownership of the value always passes to this method and
    // callers must not use it afterwards.
    if (value != nullptr) env_->DeleteLocalRef(value);
  }

 private:
  JNIEnv* env_;
  jobject target_;
  bool ok_ = true;
};

// ---- Primitive arrays of JniTrailData ---------------------------------------------------

void setObjectField(JNIEnv* env, jobject target, jfieldID field, jobject value) {
  // Takes over the local reference as MirrorWriter::setObject does, so the value must not be used
  // after the call. A null value is stored as well and replaces what the field held.
  env->SetObjectField(target, field, value);
  if (value != nullptr) env->DeleteLocalRef(value);
}

// `make` and `fill` are JNIEnv member functions for one element type, which lets the five wrappers
// below share this body. Array cannot be deduced from the arguments and is named by the caller,
// while Element comes from the vector.
template <typename Array, typename Element, typename New, typename Fill>
void setArray(JNIEnv* env, jobject target, jfieldID field, const std::vector<Element>& values, New make, Fill fill) {
  const jsize n = static_cast<jsize>(values.size());
  Array array = (env->*make)(n);
  // The field keeps its earlier value when the array cannot be allocated, and the OutOfMemoryError
  // stays pending.
  if (array == nullptr) return;
  // An empty vector still stores an array of length 0, not null. The readers treat the two
  // differently: a null field leaves the member alone, an empty array counts as data.
  if (n > 0) (env->*fill)(array, 0, n, values.data());
  setObjectField(env, target, field, array);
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

// The elements of a primitive array field; false for a null field.
template <typename Array, typename Element, typename Get>
bool getArray(JNIEnv* env, jobject source, jfieldID field, std::vector<Element>& out, Get get) {
  // Gives true for an array of length 0 and false only for null. Callers that replace a member
  // rely on this: an empty array empties the member, a null field keeps it.
  Array array = static_cast<Array>(env->GetObjectField(source, field));
  if (array == nullptr) return false;
  const jsize n = env->GetArrayLength(array);
  // Whatever `out` held is overwritten or cut off. The callers pass a fresh vector and then append
  // or assign from it.
  out.resize(static_cast<size_t>(n));
  if (n > 0) (env->*get)(array, 0, n, out.data());
  env->DeleteLocalRef(array);
  return true;
}

bool getInts(JNIEnv* env, jobject source, jfieldID field, std::vector<jint>& out) {
  return getArray<jintArray>(env, source, field, out, &JNIEnv::GetIntArrayRegion);
}
bool getShorts(JNIEnv* env, jobject source, jfieldID field, std::vector<jshort>& out) {
  return getArray<jshortArray>(env, source, field, out, &JNIEnv::GetShortArrayRegion);
}
bool getFloats(JNIEnv* env, jobject source, jfieldID field, std::vector<jfloat>& out) {
  return getArray<jfloatArray>(env, source, field, out, &JNIEnv::GetFloatArrayRegion);
}

// Flattens to x, y pairs: (3,4) and (5,6) become 3, 4, 5, 6. Points::fromData reads the same order
// back.
std::vector<jint> pointInts(const std::vector<cv::Point>& points) {
  std::vector<jint> out;
  out.reserve(points.size() * 2);
  for (const cv::Point& p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

// The float counterpart of pointInts, used for contours and fill directions; 2n values for n
// points.
std::vector<jfloat> pointFloats(const std::vector<cv::Point2f>& points) {
  std::vector<jfloat> out;
  out.reserve(points.size() * 2);
  for (const cv::Point2f& p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

// ---- Reading JniTrailContainer ------------------------------------------------------------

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

// The recognition result from a JniRecogResultData; null leaves it as it
// was. The local reference is deleted.
void readRrd(JNIEnv* env, jobject value, RecogResultData& rrd) {
  if (value == nullptr) return;
  jstring name = static_cast<jstring>(env->CallObjectMethod(value, g_jni_recogresultdata_method_get_predict_name));
  if (!env->ExceptionCheck()) {
    // Values are collected in a separate record, so a getter that throws halfway cannot leave the
    // stroke with some new and some old coordinates.
    RecogResultData read;
    read.predictName = jstring2str(env, name);
    int* const coordinates[] = {&read.upLeftPointX, &read.upLeftPointY,    &read.keyPointX,
                                &read.keyPointY,    &read.downRightPointX, &read.downRightPointY};
    const jmethodID getters[] = {g_jni_recogresultdata_method_get_up_left_x,    g_jni_recogresultdata_method_get_up_left_y,
                                 g_jni_recogresultdata_method_get_key_point_x,  g_jni_recogresultdata_method_get_key_point_y,
                                 g_jni_recogresultdata_method_get_down_right_x, g_jni_recogresultdata_method_get_down_right_y};
    bool complete = true;
    // The two arrays are paired by index, so an entry added to or moved in one must be changed in
    // the other, and the 6 with them. The loop stops at the first getter that throws.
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

// Reads a JniTrailContainer through its getters. Every Java call is checked;
// the first Java exception stops the reading: later getters are not called,
// their members keep their values and the exception stays pending for the
// caller.
class MirrorReader {
 public:
  // Borrows the source reference for its whole life and does not delete it.
  MirrorReader(JNIEnv* env, jobject source) : env_(env), source_(source) {}
  JNIEnv* env() const { return env_; }
  bool ok() const { return ok_; }

  // Calls of `getter` on `object` (the mirror when not given).
  jint i(jmethodID getter, jobject object = nullptr) { return call(&JNIEnv::CallIntMethod, object, getter, jint(0)); }
  // These helpers return 0 or false both for a real zero and after a failure. Code that stores
  // their result has to ask ok() first, as the list kinds do before push_back.
  jshort s(jmethodID getter, jobject object) { return call(&JNIEnv::CallShortMethod, object, getter, jshort(0)); }
  jlong j(jmethodID getter, jobject object) { return call(&JNIEnv::CallLongMethod, object, getter, jlong(0)); }
  bool z(jmethodID getter, jobject object) {
    return call(&JNIEnv::CallBooleanMethod, object, getter, jboolean(JNI_FALSE)) != JNI_FALSE;
  }

  // The overload is chosen by the type of the stroke's member. In each of them the member is
  // written only while ok_ holds, so after a failure it keeps its earlier value.
  void read(jmethodID getter, int& out) {
    const jint v = i(getter);
    if (ok_) out = v;
  }
  void read(jmethodID getter, bool& out) {
    const bool v = z(getter, nullptr);
    if (ok_) out = v;
  }
  // For flags stored as a byte: the Java boolean is read and stored as exactly 0 or 1.
  void read(jmethodID getter, uint8_t& out) {
    const bool v = z(getter, nullptr);
    if (ok_) out = v ? 1 : 0;
  }
  void read(jmethodID getter, double& out) {
    const jdouble v = call(&JNIEnv::CallDoubleMethod, nullptr, getter, jdouble(0));
    if (ok_) out = v;
  }
  void read(jmethodID getter, std::string& out) {
    // After a failed call the value is null and the text is left alone.
    auto value = static_cast<jstring>(call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr)));
    if (ok_) out = jstring2str(env_, value);
    freeRef(env_, value, false);
  }
  // Rect and JniRecogResultData getters; null leaves the member as it was.
  void readRect(jmethodID getter, cv::Rect& out) {
    jobject value = call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr));
    // The leading :: selects the free function, since inside this class the member of the same
    // name hides it. That function reads fields only and runs no Java method, so ok_ needs no
    // update here.
    if (ok_) ::readRect(env_, value, out);
  }
  void readRrd(jmethodID getter, RecogResultData& out) {
    jobject value = call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr));
    if (ok_) ::readRrd(env_, value, out);
    // The free readRrd calls Java getters on its own, outside call(), so an exception raised there
    // has to be brought into ok_ here. Otherwise the next getter would run with it pending.
    ok_ = ok_ && !env_->ExceptionCheck();
  }
  // Calls `each(element)` for every element of the java.util.ArrayList that
  // `getter` returns (of `list` itself when the getter is null) that is an
  // instance of `elementClass`; each element's reference is deleted after
  // its call. A null list, or one that is not an ArrayList, reads as empty;
  // elements of another class are skipped.
  template <typename Each>
  void readList(jmethodID getter, jclass elementClass, const char* what, Each each, jobject list = nullptr) {
    // A list fetched here is deleted at the end; a list passed in belongs to the caller. Contours
    // uses the second form, where the outer readList deletes the inner list as its own element.
    const bool own = getter != nullptr;
    if (own) list = call(&JNIEnv::CallObjectMethod, nullptr, getter, jobject(nullptr));
    if (!ok_ || list == nullptr) return;
    if (!env_->IsInstanceOf(list, g_jni_list_class)) {
      LOG(ERROR) << "generate_trail_by_jnitrail: " << what << " is not a java.util.ArrayList";
    } else {
      // The size is read once. If the call throws, it gives 0 and ok_ is false, so the loop does
      // not start.
      const jint n = i(g_jni_list_method_size, list);
      for (jint k = 0; ok_ && k < n; ++k) {
        jobject element = call(&JNIEnv::CallObjectMethod, list, g_jni_list_method_get, jobject(nullptr), k);
        if (!ok_) break;
        // A null element is skipped and logged in the same way as one of a wrong class, so the
        // result can be shorter than the Java list.
        if (element != nullptr && env_->IsInstanceOf(element, elementClass)) {
          each(element);
        } else {
          LOG(ERROR) << "generate_trail_by_jnitrail: " << what << " element " << k << " skipped";
        }
        // Also reached when `each` hit an exception; the loop condition then ends the reading
        // after this element's reference is freed.
        freeRef(env_, element, false);
      }
    }
    if (own) env_->DeleteLocalRef(list);
  }

 private:
  template <typename R, typename Call, typename... Args>
  R call(Call method, jobject object, jmethodID getter, R fallback, Args... args) {
    // This test makes the first failure stick. The getters that follow in the expanded table
    // return their fallback without touching Java, as JNI requires while an exception is pending.
    if (!ok_) return fallback;
    // A null object means the mirror itself, which is how the scalar reads come to name only a
    // getter.
    const R value = (env_->*method)(object != nullptr ? object : source_, getter, args...);
    if (env_->ExceptionCheck()) {
      ok_ = false;
      // Compiled in only where the call returns a reference; numbers have nothing to release.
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

// ---- The kinds of the property table ---------------------------------------------------------
//
// Each kind converts one member four ways: to a JniTrailContainer setter
// (`toMirror`), to a JniTrailData field (`toData`), from a getter
// (`fromMirror`) and from a field (`fromData`). Per-sample lists append to
// what the stroke holds; contours and hierarchy replace it, and so do the
// number arrays of JniTrailData.

struct Int {
  // The jint cast fixes the type that the variadic setter call receives.
  static void toMirror(MirrorWriter& out, jmethodID setter, int v) { out.set(setter, jint(v)); }
  static void toData(JNIEnv* env, jobject target, jfieldID field, int v) { env->SetIntField(target, field, v); }
  // The unnamed last parameter is the property name. Single values do not use it, but the macro
  // passes it to each kind's fromMirror, and the list kinds need it for their log lines.
  static void fromMirror(MirrorReader& in, jmethodID getter, int& v, const char*) { in.read(getter, v); }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, int& v) { v = env->GetIntField(source, field); }
};

struct Bool {
  template <typename B>
  static void toMirror(MirrorWriter& out, jmethodID setter, B v) {
    out.set(setter, jboolean(v ? JNI_TRUE : JNI_FALSE));
  }
  template <typename B>
  static void toData(JNIEnv* env, jobject target, jfieldID field, B v) {
    env->SetBooleanField(target, field, v ? JNI_TRUE : JNI_FALSE);
  }
  template <typename B>
  static void fromMirror(MirrorReader& in, jmethodID getter, B& v, const char*) {
    // The stroke keeps some flags as bool and others as a byte, hence the template; the matching
    // read overload is chosen by B.
    in.read(getter, v);
  }
  // A field counts as true only when it holds 1.
  template <typename B>
  static void fromData(JNIEnv* env, jobject source, jfieldID field, B& v) {
    v = static_cast<B>(env->GetBooleanField(source, field) == 1 ? 1 : 0);
  }
};

struct Double {
  static void toMirror(MirrorWriter& out, jmethodID setter, double v) { out.set(setter, jdouble(v)); }
  static void toData(JNIEnv* env, jobject target, jfieldID field, double v) { env->SetDoubleField(target, field, v); }
  static void fromMirror(MirrorReader& in, jmethodID getter, double& v, const char*) { in.read(getter, v); }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, double& v) {
    v = env->GetDoubleField(source, field);
  }
};

struct Str {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::string& v) {
    // A failed string conversion is noticed inside setObject, which then stops the writer.
    out.setObject(setter, str2jstring(out.env(), v));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::string& v) {
    setObjectField(env, target, field, str2jstring(env, v));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::string& v, const char*) { in.read(getter, v); }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::string& v) {
    jstring value = static_cast<jstring>(env->GetObjectField(source, field));
    // Assigned without a null test, so the old text is replaced even when the field is null. This
    // differs from the rectangle and recognition kinds, where a null field keeps the member.
    v = jstring2str(env, value);
    freeRef(env, value, false);
  }
};

struct Rrd {
  static void toMirror(MirrorWriter& out, jmethodID setter, const RecogResultData& v) {
    out.setObject(setter, newRrd(out.env(), v));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const RecogResultData& v) {
    setObjectField(env, target, field, newRrd(env, v));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, RecogResultData& v, const char*) { in.readRrd(getter, v); }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, RecogResultData& v) {
    readRrd(env, env->GetObjectField(source, field), v);
  }
};

// The four stored ints pass unchanged as left, top, right, bottom.
struct ShiftRect {
  static void toMirror(MirrorWriter& out, jmethodID setter, const cv::Rect& v) {
    // No edge is computed: a cv::Rect holding 1, 2, 30, 40 becomes a Java Rect with right 30 and
    // bottom 40, not 31 and 42. readRect undoes exactly this, so both sides must change together.
    // refreshRect, by contrast, does add the size.
    out.setObject(setter, newRect(out.env(), v.x, v.y, v.width, v.height));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const cv::Rect& v) {
    setObjectField(env, target, field, newRect(env, v.x, v.y, v.width, v.height));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, cv::Rect& v, const char*) { in.readRect(getter, v); }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, cv::Rect& v) {
    readRect(env, env->GetObjectField(source, field), v);
  }
};

struct FlagRects {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<FlagRect>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, const FlagRect& f) {
                    // The constructor takes the values in the order x, y, width, height, flag,
                    // coorOrigin, the same order toData uses for its ints.
                    return env->NewObject(g_jni_flagrect_class, g_jni_flagrect_method_init, f.x, f.y, f.width,
                                          f.height, f.flag, f.coorOrigin);
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<FlagRect>& v) {
    std::vector<jint> ints;
    // Six ints per area in a fixed order that fromData relies on; two areas make an array of 12.
    ints.reserve(v.size() * 6);
    for (const FlagRect& f : v) ints.insert(ints.end(), {f.x, f.y, f.width, f.height, f.flag, f.coorOrigin});
    setInts(env, target, field, ints);
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<FlagRect>& v, const char* what) {
    in.readList(getter, g_jni_flagrect_class, what, [&](jobject e) {
      // Braces make the six getters run from left to right. If one throws, the rest return 0
      // without a call, and the ok() test below keeps the half-read area out of the stroke.
      FlagRect f{in.i(g_jni_flagrect_method_get_x, e),     in.i(g_jni_flagrect_method_get_y, e),
                 in.i(g_jni_flagrect_method_get_width, e), in.i(g_jni_flagrect_method_get_height, e),
                 in.i(g_jni_flagrect_method_get_flag, e),  in.i(g_jni_flagrect_method_get_coor_origin, e)};
      if (in.ok()) v.push_back(f);
    });
  }
  // Six ints per area; a rest of fewer is ignored.
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<FlagRect>& v) {
    std::vector<jint> ints;
    if (!getInts(env, source, field, ints)) return;
    // With 8 ints one area is read from the first six and the last two are dropped, so the index
    // stays inside the array whatever length Java sends.
    for (size_t i = 0; i + 6 <= ints.size(); i += 6) {
      v.push_back(FlagRect{ints[i], ints[i + 1], ints[i + 2], ints[i + 3], ints[i + 4], ints[i + 5]});
    }
  }
};

struct Points {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<cv::Point>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, const cv::Point& p) {
                    return env->NewObject(g_jni_point_class, g_jni_point_method_init, p.x, p.y);
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<cv::Point>& v) {
    setInts(env, target, field, pointInts(v));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<cv::Point>& v, const char* what) {
    JNIEnv* env = in.env();
    in.readList(getter, g_jni_point_class, what, [&](jobject e) {
      // Reads public fields, which runs no Java code and cannot throw, so no ok() test is needed
      // before adding the point.
      v.emplace_back(env->GetIntField(e, g_jni_point_field_x), env->GetIntField(e, g_jni_point_field_y));
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<cv::Point>& v) {
    std::vector<jint> ints;
    if (!getInts(env, source, field, ints)) return;
    // An odd last number has no partner and is dropped: 5 ints give 2 points.
    for (size_t i = 0; i + 2 <= ints.size(); i += 2) v.emplace_back(ints[i], ints[i + 1]);
  }
};

// 16-bit pressures travel as the same 16 bits of a Java short.
struct Pressures {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<uint16_t>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, uint16_t p) {
                    // The cast keeps the bits: a pressure of 40000 reaches Java as -25536, and the
                    // cast back to uint16_t in fromMirror gives 40000 again. Java code that wants
                    // the number must mask it with 0xFFFF.
                    return env->NewObject(g_jni_short_class, g_jni_short_method_init, static_cast<jshort>(p));
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<uint16_t>& v) {
    setShorts(env, target, field, std::vector<jshort>(v.begin(), v.end()));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<uint16_t>& v, const char* what) {
    in.readList(getter, g_jni_short_class, what, [&](jobject e) {
      const jshort p = in.s(g_jni_short_method_shortvalue, e);
      if (in.ok()) v.push_back(static_cast<uint16_t>(p));
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<uint16_t>& v) {
    std::vector<jshort> shorts;
    if (!getShorts(env, source, field, shorts)) return;
    // Appended one by one because each short has to be turned back into its unsigned value.
    for (jshort p : shorts) v.push_back(static_cast<uint16_t>(p));
  }
};

struct Angles {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<kelvoPoint>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, const kelvoPoint& a) {
                    return env->NewObject(g_jni_kelvopoint_class, g_jni_kelvopoint_method_init, jshort(a.x),
                                          jshort(a.y));
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<kelvoPoint>& v) {
    // Two shorts per sample, x then y, so the array is twice as long as the list of angles.
    std::vector<jshort> shorts;
    shorts.reserve(v.size() * 2);
    for (const kelvoPoint& a : v) {
      shorts.push_back(a.x);
      shorts.push_back(a.y);
    }
    setShorts(env, target, field, shorts);
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<kelvoPoint>& v, const char* what) {
    in.readList(getter, g_jni_kelvopoint_class, what, [&](jobject e) {
      // Both getters run before the test, and a pair of which one getter threw is not added, so x
      // and y stay together.
      const kelvoPoint a{in.s(g_jni_kelvopoint_method_get_x, e), in.s(g_jni_kelvopoint_method_get_y, e)};
      if (in.ok()) v.push_back(a);
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<kelvoPoint>& v) {
    std::vector<jshort> shorts;
    if (!getShorts(env, source, field, shorts)) return;
    for (size_t i = 0; i + 2 <= shorts.size(); i += 2) v.push_back(kelvoPoint{shorts[i], shorts[i + 1]});
  }
};

struct DrawFlags {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<bool>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, bool b) {
                    return env->NewObject(g_jni_boolean_class, g_jni_boolean_method_init,
                                          jboolean(b ? JNI_TRUE : JNI_FALSE));
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<bool>& v) {
    // std::vector<bool> packs its bits and has no array to hand to JNI, so the flags are first
    // copied to one jboolean each.
    setBools(env, target, field, std::vector<jboolean>(v.begin(), v.end()));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<bool>& v, const char* what) {
    in.readList(getter, g_jni_boolean_class, what, [&](jobject e) {
      const bool b = in.z(g_jni_boolean_method_booleanvalue, e);
      if (in.ok()) v.push_back(b);
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<bool>& v) {
    std::vector<jboolean> bools;
    if (!getArray<jbooleanArray>(env, source, field, bools, &JNIEnv::GetBooleanArrayRegion)) return;
    // Here a non-zero byte counts as true, while Bool::fromData accepts only 1.
    for (jboolean b : bools) v.push_back(b != 0);
  }
};

// Control and erase-line numbers: appended from a list, replaced by an array.
struct Numbers {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<int32_t>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, int32_t n) {
                    // Integer.valueOf may return a shared object for small numbers. That is
                    // harmless here, because javaList deletes only the local reference, not the
                    // object.
                    return env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, jint(n));
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<int32_t>& v) {
    setInts(env, target, field, v);
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<int32_t>& v, const char* what) {
    in.readList(getter, g_jni_integer_class, what, [&](jobject e) {
      const jint n = in.i(g_jni_integer_method_intvalue, e);
      if (in.ok()) v.push_back(n);
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<int32_t>& v) {
    std::vector<jint> ints;
    // A null field keeps the numbers the stroke had; an array of length 0 empties them.
    if (getInts(env, source, field, ints)) v.assign(ints.begin(), ints.end());
  }
};

// Outline contours: a list of lists of PointF, or one float array per contour.
struct Contours {
  using Value = std::vector<std::vector<cv::Point2f>>;
  static void toMirror(MirrorWriter& out, jmethodID setter, const Value& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, const std::vector<cv::Point2f>& contour) {
                    // The inner list is built by the same javaList. If it fails it returns null
                    // with the exception pending, which also ends and drops the outer list.
                    return javaList(env, contour, newPointF);
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const Value& v) {
    // "[F" is the JVM's name for float[], needed as the element type of the outer array. The class
    // reference is local and is deleted at the end.
    jclass floatArray = env->FindClass("[F");
    if (floatArray == nullptr) return;
    jobjectArray outer = env->NewObjectArray(static_cast<jsize>(v.size()), floatArray, nullptr);
    for (size_t i = 0; outer != nullptr && i < v.size(); ++i) {
      const std::vector<jfloat> xy = pointFloats(v[i]);
      jfloatArray inner = env->NewFloatArray(static_cast<jsize>(xy.size()));
      if (inner == nullptr) break;
      // A contour without points still gets an array of length 0, so the contours after it keep
      // their positions.
      if (!xy.empty()) env->SetFloatArrayRegion(inner, 0, static_cast<jsize>(xy.size()), xy.data());
      env->SetObjectArrayElement(outer, static_cast<jsize>(i), inner);
      // The outer array now holds the float array; deleting here keeps the number of live
      // references the same however many contours there are.
      env->DeleteLocalRef(inner);
    }
    if (outer != nullptr) setObjectField(env, target, field, outer);
    env->DeleteLocalRef(floatArray);
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, Value& v, const char* what) {
    JNIEnv* env = in.env();
    // After an earlier failure the old contours are kept. Otherwise they are cleared before the
    // list is fetched, so a null list leaves none, whereas in fromData a null field keeps them.
    if (in.ok()) v.clear();
    in.readList(getter, g_jni_list_class, what, [&](jobject e) {
      std::vector<cv::Point2f> contour;
      // The null getter makes readList walk `e` itself. The reader is the same object, so an
      // exception inside a contour also stops the outer loop.
      in.readList(
          nullptr, g_jni_pointf_class, "contour",
          [&](jobject p) {
            contour.emplace_back(env->GetFloatField(p, g_jni_pointf_field_x), env->GetFloatField(p, g_jni_pointf_field_y));
          },
          e);
      // A contour whose reading was cut short by an exception is not added.
      if (in.ok()) v.push_back(std::move(contour));
    });
  }
  // A null inner array adds an empty contour.
  static void fromData(JNIEnv* env, jobject source, jfieldID field, Value& v) {
    auto outer = static_cast<jobjectArray>(env->GetObjectField(source, field));
    if (outer == nullptr) return;
    // Cleared only once the field is known to hold an array, so a null field leaves the stroke's
    // contours in place.
    v.clear();
    const jsize n = env->GetArrayLength(outer);
    for (jsize i = 0; i < n; ++i) {
      std::vector<cv::Point2f> contour;
      auto inner = static_cast<jfloatArray>(env->GetObjectArrayElement(outer, i));
      if (inner != nullptr) {
        std::vector<jfloat> xy(static_cast<size_t>(env->GetArrayLength(inner)));
        if (!xy.empty()) env->GetFloatArrayRegion(inner, 0, static_cast<jsize>(xy.size()), xy.data());
        // Five floats give two points; the unpaired last one is ignored.
        for (size_t k = 0; k + 2 <= xy.size(); k += 2) contour.emplace_back(xy[k], xy[k + 1]);
        env->DeleteLocalRef(inner);
      }
      v.push_back(std::move(contour));
    }
    env->DeleteLocalRef(outer);
  }
};

struct Hierarchy {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<cv::Vec4i>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, const cv::Vec4i& h) {
                    return env->NewObject(g_jni_vec4i_class, g_jni_vec4i_method_init, h[0], h[1], h[2], h[3]);
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<cv::Vec4i>& v) {
    std::vector<jint> ints;
    ints.reserve(v.size() * 4);
    // Four ints per entry in index order, matching the step of 4 in fromData.
    for (const cv::Vec4i& h : v) ints.insert(ints.end(), {h[0], h[1], h[2], h[3]});
    setInts(env, target, field, ints);
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<cv::Vec4i>& v, const char* what) {
    // Same rule as for contours: replaced by the list, emptied by a null list, and kept when an
    // earlier getter had already failed.
    if (in.ok()) v.clear();
    in.readList(getter, g_jni_vec4i_class, what, [&](jobject e) {
      const cv::Vec4i h(in.i(g_jni_vec4i_method_get_x, e), in.i(g_jni_vec4i_method_get_y, e),
                        in.i(g_jni_vec4i_method_get_z, e), in.i(g_jni_vec4i_method_get_w, e));
      if (in.ok()) v.push_back(h);
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<cv::Vec4i>& v) {
    std::vector<jint> ints;
    if (!getInts(env, source, field, ints)) return;
    v.clear();
    // Only whole groups of four are used: 10 ints give 2 entries and the last 2 ints are dropped.
    for (size_t i = 0; i + 4 <= ints.size(); i += 4) v.emplace_back(ints[i], ints[i + 1], ints[i + 2], ints[i + 3]);
  }
};

struct FillDirs {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<cv::Point2f>& v) {
    out.setObject(setter, javaList(out.env(), v, newPointF));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<cv::Point2f>& v) {
    // Stored as x, y pairs in one flat float array, unlike the contours, which get one array each.
    setFloats(env, target, field, pointFloats(v));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<cv::Point2f>& v, const char* what) {
    JNIEnv* env = in.env();
    in.readList(getter, g_jni_pointf_class, what, [&](jobject e) {
      // Appends, so a stroke that already holds directions grows; Contours, built from the same
      // PointF class, clears first.
      v.emplace_back(env->GetFloatField(e, g_jni_pointf_field_x), env->GetFloatField(e, g_jni_pointf_field_y));
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<cv::Point2f>& v) {
    std::vector<jfloat> floats;
    if (!getFloats(env, source, field, floats)) return;
    for (size_t i = 0; i + 2 <= floats.size(); i += 2) v.emplace_back(floats[i], floats[i + 1]);
  }
};

struct Stamps {
  static void toMirror(MirrorWriter& out, jmethodID setter, const std::vector<int64_t>& v) {
    out.setObject(setter, javaList(out.env(), v, [](JNIEnv* env, int64_t t) {
                    return env->NewObject(g_jni_long_class, g_jni_long_method_init, jlong(t));
                  }));
  }
  static void toData(JNIEnv* env, jobject target, jfieldID field, const std::vector<int64_t>& v) {
    setLongs(env, target, field, std::vector<jlong>(v.begin(), v.end()));
  }
  static void fromMirror(MirrorReader& in, jmethodID getter, std::vector<int64_t>& v, const char* what) {
    in.readList(getter, g_jni_long_class, what, [&](jobject e) {
      const jlong t = in.j(g_jni_long_method_longvalue, e);
      if (in.ok()) v.push_back(t);
    });
  }
  static void fromData(JNIEnv* env, jobject source, jfieldID field, std::vector<int64_t>& v) {
    std::vector<jlong> longs;
    if (!getArray<jlongArray>(env, source, field, longs, &JNIEnv::GetLongArrayRegion)) return;
    // Added after the stamps the stroke already has; the array is copied out in one step because
    // no value needs converting.
    v.insert(v.end(), longs.begin(), longs.end());
  }
};

// ---- Values only the engine sends -------------------------------------------------------------

int derivedProcessMode(const TrailContainer& trail) {
  // The order of these tests decides. Pen type 3 gives 7 whatever its colour. Colour 255 gives 11
  // unless the pen type is 9. The name test precedes the one for pen type 4, so a
  // "fiveStarsSignal" stroke of pen type 4 in another colour gives 0, not 1.
  if (trail.penType == 3) return 7;
  if (trail.penType != 9 && trail.penColor == 255) return 11;
  if (trail.rrd.predictName == "fiveStarsSignal") return 0;
  if (trail.penType == 4) return 1;
  if (trail.penType == 9) return 14;
  return 0;
}

// Recognition points of the stroke at the size: x, y, action (0 first, 2
// last, 1 between) and time, at least three points. Empty when the stroke
// does not go to recognition or keeps no point inside the size. A pen type 3
// stroke takes its points from its rubber outline (as they stand) and gets
// one time stamp per outline point, counting up from its first.
struct RecognPoints {
  // Holds two entries per point, while `actions` and `times` hold one, so point k is at xy[2k] and
  // xy[2k + 1].
  std::vector<jint> xy;
  std::vector<jint> actions;
  std::vector<jlong> times;
};

RecognPoints recognitionPoints(TrailContainer& trail, const CIMAGESIZE& size) {
  RecognPoints out;
  // Returns before anything is mapped and before the stroke's time stamps can be touched.
  if (!is_need_recognize_trail(trail)) return out;
  std::vector<cv::Point> mapped;
  mappingTrailPoints2imageSize(trail, size.width, size.height, mapped, 0);
  std::vector<cv::Point> points;
  for (const cv::Point& p : mapped) {
    if (p.x < size.width && p.y < size.height) points.push_back(p);
  }
  if (trail.penType == 3) {
    // The first stamp is saved before the list is cleared. The stroke itself is changed here: with
    // a first stamp of 500 and three outline points it ends with 500, 501, 502. That is why the
    // stroke is passed by non-const reference.
    const int64_t t0 = trail.timestamp.empty() ? 0 : trail.timestamp.front();
    trail.timestamp.clear();
    for (size_t k = 0; k < trail.m_pointsAux.size(); ++k) trail.timestamp.push_back(t0 + static_cast<int64_t>(k));
    points = trail.m_pointsAux;
  }
  // Must come before the padding on the next line, which reads points.back().
  if (points.empty()) return out;
  while (points.size() < 3) points.push_back(points.back());
  // The times sent are the first stamp plus the index, not the stroke's own later stamps. One
  // point with stamp 1000 is padded to three, with times 1000, 1001, 1002 and actions 0, 1, 2.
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
  // Longer strokes lose points that repeat the one kept before them; up to 100 points are used as
  // they are. For 120 equal points one remains, and the result is the all-zero ellipse.
  if (points.size() > 100) {
    cv::Point last = points.front();
    kept.emplace_back(last);
    for (const cv::Point& p : points) {
      // Computed in 64 bits so that the squares of large coordinate differences do not overflow an
      // int. With whole coordinates a squared distance of at least 1 means just "not the same
      // point", and the first point, already kept, is not added twice.
      const int64_t dx = int64_t(p.x) - last.x;
      const int64_t dy = int64_t(p.y) - last.y;
      if (dx * dx + dy * dy >= 1) {
        kept.emplace_back(p);
        last = p;
      }
    }
  } else {
    for (const cv::Point& p : points) kept.emplace_back(p);
  }
  // cv::fitEllipse throws for fewer than 5 points, so the count is tested after thinning, not
  // before.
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
  // For other names the GeometryInfo stays as constructed and is still converted, so Java gets an
  // object without geometry rather than a null.
  if (isGeometryName(name)) {
    info.pen_type = trail.penType;
    info.pen_color = trail.penColor;
    info.pen_width = trail.m_thickness;
    mappingTrailPoints2imageSize(trail, size.width, size.height, info.points, 0);
    if (name == "GEO_ellipse" || name == "GEO_circle") {
      // The fit runs on info.points, which the mapping above has just filled, so its values are in
      // the coordinates of the geometry size.
      const cv::RotatedRect fit = fitGeometryEllipse(info.points);
      // nearbyint rounds halves to even in the default mode, while lround below rounds them away
      // from zero: 2.5 becomes 2 in the centre but 3 in an axis value.
      info.ellipse_center = cv::Point(static_cast<int>(std::nearbyint(fit.center.x)),
                                      static_cast<int>(std::nearbyint(fit.center.y)));
      info.ellipse_major_axis_radius = static_cast<int>(std::lround(fit.size.width));
      info.ellipse_minor_axis_radius = static_cast<int>(std::lround(fit.size.height));
      info.ellipse_angle = static_cast<double>(fit.angle);
    }
  }
  return convert_geometryinfo_to_java(env, info);
}

// What the engine-to-Java writers need beyond the stroke.
struct DerivedInput {
  // The two sizes are references, so the struct must not outlive the caller's arguments. It is
  // built as a temporary for a single write call.
  const CIMAGESIZE& recognitionSize;
  const CIMAGESIZE& geometrySize;
  bool withRecognition;
  bool modeGiven;
  cv::Rect clip;
  int processMode;
};

jobject refreshRect(JNIEnv* env, const cv::Rect& clip) {
  // Java's Rect wants edges, so the size is added: x 10, y 20, width 30, height 40 become left 10,
  // top 20, right 40, bottom 60.
  return newRect(env, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
}

void derivedToMirror(MirrorWriter& out, TrailContainer& trail, const DerivedInput& in) {
  JNIEnv* env = out.env();
  // The caller's mode is used as given, also when it is 0; the stroke is consulted only when
  // modeGiven is false. The recognition type below follows from whichever mode was chosen.
  const int mode = in.modeGiven ? in.processMode : derivedProcessMode(trail);
  out.set(g_jni_trailcontainer_method_set_process_mod, jint(mode));
  out.set(g_jni_trailcontainer_method_set_recogn_trail_type, jint(get_recogn_trail_type(mode)));
  out.setObject(g_jni_trailcontainer_method_set_refresh_rect, refreshRect(env, in.clip));
  // The code below creates objects through env directly, not through the writer, so it has to stop
  // here itself when a setter threw.
  if (!out.ok()) return;
  // The list is made even when recognition is not wanted; Java then receives an empty list instead
  // of null.
  jobject recogn = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (recogn != nullptr && in.withRecognition) {
    // May renumber the time stamps of a pen type 3 stroke. An exception raised while points are
    // added is picked up by setObject below.
    get_trail_recogn_points(env, recogn, g_jni_list_method_add, g_jni_recogndata_class, g_jni_recogndata_method_init,
                            trail, in.recognitionSize);
  }
  out.setObject(g_jni_trailcontainer_method_set_recogn_data, recogn);
  if (!out.ok()) return;
  // A missing geometry class gives null, which is what Java then sees.
  jobject geometry = geometryOf(env, trail, in.geometrySize);
  if (geometry == nullptr) {
    out.set(g_jni_trailcontainer_method_set_geometry_info, jobject(nullptr));
  } else {
    out.setObject(g_jni_trailcontainer_method_set_geometry_info, geometry);
  }
}

void derivedToData(JNIEnv* env, jobject target, TrailContainer& trail, const DerivedInput& in) {
  const int mode = in.modeGiven ? in.processMode : derivedProcessMode(trail);
  env->SetIntField(target, g_jni_traildata_field_process_mod, mode);
  env->SetIntField(target, g_jni_traildata_field_recogn_trail_type, get_recogn_trail_type(mode));
  setObjectField(env, target, g_jni_traildata_field_refresh_rect, refreshRect(env, in.clip));
  // Without recognition the three arrays below are written with length 0, not left null. With it,
  // the call can renumber the stamps of a pen type 3 stroke, as on the mirror path.
  const RecognPoints recogn = in.withRecognition ? recognitionPoints(trail, in.recognitionSize) : RecognPoints{};
  setInts(env, target, g_jni_traildata_field_recogn_xy, recogn.xy);
  setInts(env, target, g_jni_traildata_field_recogn_flags, recogn.actions);
  setLongs(env, target, g_jni_traildata_field_recogn_timestamps, recogn.times);
  setObjectField(env, target, g_jni_traildata_field_geometry_info, geometryOf(env, trail, in.geometrySize));
}

// Strokes of the document application carry no write-disable areas.
void clearDocumentAreas(TrailContainer& trail) {
  // Swapping with a temporary also gives back the memory, which clear() would not. Both fill
  // functions call this after the table, when writeAppName and the areas have been read.
  if (trail.writeAppName == "penniBrixDocument") std::vector<FlagRect>().swap(trail.disableAreaList);
}

// ---- The four directions, expanded from the property table ------------------------------------

#define QV_TRAIL_TO_MIRROR(property, field, Kind, member) \
  Kind::toMirror(out, g_jni_trailcontainer_method_set_##property, trail.member);
// These macros use the local names out, in, env, source, target, trail and derived of the
// functions that expand them, so renaming one of those locals breaks the expansion. `property`
// builds the setter and getter ids, `field` the JniTrailData field ids.
#define QV_TRAIL_TO_DATA(property, field, Kind, member) \
  Kind::toData(env, target, g_jni_traildata_field_##field, trail.member);
#define QV_TRAIL_FROM_MIRROR(property, field, Kind, member) \
  Kind::fromMirror(in, g_jni_trailcontainer_method_get_##property, trail.member, #property);
#define QV_TRAIL_FROM_DATA(property, field, Kind, member) \
  Kind::fromData(env, source, g_jni_traildata_field_##field, trail.member);
#define QV_TRAIL_DERIVED_TO_MIRROR() derivedToMirror(out, trail, derived);
#define QV_TRAIL_DERIVED_TO_DATA() derivedToData(env, target, trail, derived);

// False when a Java call threw (the exception left pending).
bool writeMirror(JNIEnv* env, jobject target, TrailContainer& trail, const DerivedInput& derived) {
  // One writer serves the whole table, so a setter that throws silences the later ones, including
  // the derived values.
  MirrorWriter out(env, target);
  QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_TO_MIRROR, QV_TRAIL_DERIVED_TO_MIRROR)
  return out.ok() && !env->ExceptionCheck();
}

void writeData(JNIEnv* env, jobject target, TrailContainer& trail, const DerivedInput& derived) {
  QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_TO_DATA, QV_TRAIL_DERIVED_TO_DATA)
}

// Fills the stroke from a JniTrailContainer; false when a Java call threw.
bool fillFromMirror(JNIEnv* env, jobject source, TrailContainer& trail) {
  MirrorReader in(env, source);
  QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_FROM_MIRROR, QV_TRAIL_NO_DERIVED)
  clearDocumentAreas(trail);
  // False still leaves the members read before the failure in the stroke; strokesOfList discards
  // such a stroke.
  return in.ok();
}

void fillFromData(JNIEnv* env, jobject source, TrailContainer& trail) {
  QV_TRAIL_MIRROR_PROPERTIES(QV_TRAIL_FROM_DATA, QV_TRAIL_NO_DERIVED)
  clearDocumentAreas(trail);
}

#undef QV_TRAIL_TO_MIRROR
#undef QV_TRAIL_TO_DATA
#undef QV_TRAIL_FROM_MIRROR
#undef QV_TRAIL_FROM_DATA
#undef QV_TRAIL_DERIVED_TO_MIRROR
#undef QV_TRAIL_DERIVED_TO_DATA

// ---- Lists -----------------------------------------------------------------------------------

// A new list of one new mirror of `mirrorClass` per stroke, each written by
// `write(mirror, stroke, processMode)`; a Java failure ends the list there.
template <typename Write>
jobject mirrorsOfStrokes(JNIEnv* env, jobject list, jclass mirrorClass, jmethodID mirrorInit,
                         std::vector<TrailContainer>& trails, bool modesGiven, const std::vector<int>& processModes,
                         Write write) {
  // The caller creates the list in the argument, so a failed creation arrives here as null and is
  // passed back.
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < trails.size(); ++i) {
    // Opened per stroke, so the mirror and anything left over from writing it are released before
    // the next one. The result list was made outside and survives.
    StrokeFrame frame(env);
    if (!frame.pushed()) break;
    jobject mirror = env->NewObject(mirrorClass, mirrorInit);
    if (mirror == nullptr) break;
    // Missing modes count as 0 and are not derived: three strokes with modes {7} get 7, 0, 0. When
    // modesGiven is false this 0 is ignored and the writers work the mode out from the stroke.
    const int mode = modesGiven && i < processModes.size() ? processModes[i] : 0;
    // A mirror is added only after it was written completely. On failure the strokes added so far
    // are returned and the exception stays pending, so a caller must check for it before trusting
    // the length.
    if (!write(mirror, trails[i], mode)) break;
    env->CallBooleanMethod(list, g_jni_list_method_add, mirror);
    if (env->ExceptionCheck()) break;
  }
  return list;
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
  // Also shields the reserve below, where a negative count cast to size_t would become enormous.
  if (env->ExceptionCheck() || n <= 0) return trails;
  trails.reserve(static_cast<size_t>(n));
  for (jint i = 0; i < n; ++i) {
    StrokeFrame frame(env);
    if (!frame.pushed()) break;
    jobject element = env->CallObjectMethod(list, g_jni_list_method_get, i);
    if (env->ExceptionCheck()) break;
    // Skipping makes the result shorter than the list, so position i in the result need not be
    // position i in Java.
    if (element == nullptr || !env->IsInstanceOf(element, mirrorClass)) {
      LOG(ERROR) << who << ": element " << i << " is not a " << mirrorName;
      continue;
    }
    // A fresh stroke for each element matters because several kinds append to their lists; reusing
    // one would carry samples over.
    TrailContainer trail;
    // The exception is tested as well because the JniTrailData fill always returns true, although
    // reading the recognition result calls Java getters.
    if (!fill(element, trail) || env->ExceptionCheck()) break;
    trails.push_back(std::move(trail));
  }
  return trails;
}

jobject newResultList(JNIEnv* env, size_t capacity) {
  // The constructor that takes a capacity is used only if its id was found; the capacity merely
  // spares the list from growing and does not change its contents.
  return g_jni_list_method_init_capacity != nullptr
             ? env->NewObject(g_jni_list_class, g_jni_list_method_init_capacity, static_cast<jint>(capacity))
             : env->NewObject(g_jni_list_class, g_jni_list_method_init);
}

}  // namespace

bool is_jnitrail_list(JNIEnv* env, jobject list) {
  // Null and other list classes give false. An empty ArrayList passes the loop untouched and gives
  // true.
  if (list == nullptr || !env->IsInstanceOf(list, g_jni_list_class)) return false;
  const jint n = env->CallIntMethod(list, g_jni_list_method_size);
  if (env->ExceptionCheck()) return false;
  for (jint i = 0; i < n; ++i) {
    jobject element = env->CallObjectMethod(list, g_jni_list_method_get, i);
    // The answer is false but the exception remains pending, so the caller has to deal with it
    // before making further JNI calls.
    if (env->ExceptionCheck()) return false;
    const bool mirror = element != nullptr && env->IsInstanceOf(element, g_jni_trailcontainer_class);
    // No StrokeFrame is used here, so each element's reference is deleted before the next is
    // fetched.
    if (element != nullptr) env->DeleteLocalRef(element);
    if (!mirror) return false;
  }
  return true;
}

bool get_trail_recogn_points(JNIEnv* env, jobject list, jmethodID add, jclass recognDataClass, jmethodID init,
                             TrailContainer& trail, const CIMAGESIZE& size) {
  if (list == nullptr) return false;
  // Takes the stroke by non-const reference because recognitionPoints may rewrite its time stamps.
  const RecognPoints points = recognitionPoints(trail, size);
  bool added = false;
  for (size_t k = 0; k < points.actions.size(); ++k) {
    // For k = 2 the coordinates are xy[4] and xy[5], with actions[2] and times[2].
    jobject data = env->NewObject(recognDataClass, init, points.xy[2 * k], points.xy[2 * k + 1], points.actions[k],
                                  points.times[k]);
    if (data == nullptr) break;
    env->CallBooleanMethod(list, add, data);
    env->DeleteLocalRef(data);
    if (env->ExceptionCheck()) break;
    // Set after the first successful add, so true means at least one point arrived; a later
    // exception does not turn it back to false.
    added = true;
  }
  return added;
}

jobject get_trails_recogn_points(JNIEnv* env, const std::vector<TrailContainer>& trails, const CIMAGESIZE& size) {
  jobject list = generate_empty_jni_list(env);
  if (list == nullptr) return nullptr;
  for (const TrailContainer& stroke : trails) {
    // The strokes are const here, while recognitionPoints may rewrite time stamps, so it works on
    // a copy and the caller's strokes stay as they were.
    TrailContainer copy = stroke;
    get_trail_recogn_points(env, list, g_jni_list_method_add, g_jni_recogndata_class, g_jni_recogndata_method_init,
                            copy, size);
    // The points gathered so far are returned with the exception still pending.
    if (env->ExceptionCheck()) break;
  }
  return list;
}

void generate_jnitrail_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                int processMode, jobject target) {
  if (target == nullptr) return;
  // The result is not passed on, so a caller learns of a failure only from the pending Java
  // exception.
  writeMirror(env, target, trail,
              DerivedInput{recognitionSize, geometrySize, withRecognition, modeGiven, clip, processMode});
}

jobject generate_jnitrails_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                     std::vector<TrailContainer>& trails, bool withRecognition, bool modesGiven,
                                     cv::Rect clip, const std::vector<int>& processModes) {
  // `trails` is not const: writing with recognition can renumber the time stamps of pen type 3
  // strokes in the caller's vector.
  return mirrorsOfStrokes(env, env->NewObject(g_jni_list_class, g_jni_list_method_init), g_jni_trailcontainer_class,
                          g_jni_trailcontainer_method_init, trails, modesGiven, processModes,
                          [&](jobject mirror, TrailContainer& trail, int mode) {
                            return writeMirror(env, mirror, trail,
                                               DerivedInput{recognitionSize, geometrySize, withRecognition,
                                                            modesGiven, clip, mode});
                          });
}

void generate_jnitraildata_by_trail(JNIEnv* env, const CIMAGESIZE& recognitionSize, const CIMAGESIZE& geometrySize,
                                    TrailContainer& trail, bool withRecognition, bool modeGiven, cv::Rect clip,
                                    int processMode, jobject target) {
  if (target == nullptr) return;
  writeData(env, target, trail, DerivedInput{recognitionSize, geometrySize, withRecognition, modeGiven, clip, processMode});
}

jobject generate_jnitraildatas_by_trails(JNIEnv* env, const CIMAGESIZE& recognitionSize,
                                         const CIMAGESIZE& geometrySize, std::vector<TrailContainer>& trails,
                                         bool withRecognition, bool modesGiven, cv::Rect clip,
                                         const std::vector<int>& processModes) {
  // The number of strokes is known, so the list is created with that capacity where Java offers
  // it.
  return mirrorsOfStrokes(env, newResultList(env, trails.size()), g_jni_traildata_class, g_jni_traildata_method_init,
                          trails, modesGiven, processModes, [&](jobject mirror, TrailContainer& trail, int mode) {
                            writeData(env, mirror, trail,
                                      DerivedInput{recognitionSize, geometrySize, withRecognition, modesGiven, clip,
                                                   mode});
                            // writeData returns nothing and has no sticky flag, so the exception
                            // state is asked here to decide whether the mirror may be added.
                            return !env->ExceptionCheck();
                          });
}

void generate_trail_by_jnitraildata(JNIEnv* env, jobject source, TrailContainer& trail) {
  if (source == nullptr) return;
  // Array lists such as points and pressures are appended, so the stroke should be empty unless
  // its earlier samples are meant to stay in front.
  fillFromData(env, source, trail);
}

std::vector<TrailContainer> generate_trails_by_jnitraildatas(JNIEnv* env, jobject list) {
  return strokesOfList(env, list, g_jni_traildata_class, "generate_trails_by_jnitraildatas", "JniTrailData",
                       [env](jobject element, TrailContainer& trail) {
                         fillFromData(env, element, trail);
                         // Failure shows only as a pending exception, which strokesOfList tests
                         // right after this call.
                         return true;
                       });
}

void generate_trail_by_jnitrail(JNIEnv* env, jobject source, TrailContainer& trail) {
  if (source == nullptr) return;
  // The success flag is dropped: after a Java exception the stroke may be partly filled, and the
  // caller has to look for the pending exception.
  fillFromMirror(env, source, trail);
}

std::vector<TrailContainer> generate_trails_by_jnitrails(JNIEnv* env, jobject list) {
  // Here the fill reports failure itself, so a partly read stroke ends the list and is not added.
  return strokesOfList(env, list, g_jni_trailcontainer_class, "generate_trails_by_jnitrails", "JniTrailContainer",
                       [env](jobject element, TrailContainer& trail) { return fillFromMirror(env, element, trail); });
}

