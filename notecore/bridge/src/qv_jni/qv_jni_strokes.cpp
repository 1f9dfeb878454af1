// Natives of PenniBrixNote on the strokes of the open page: intake of the
// strokes the pen finished (from the handwriting client or from Java), the
// recognition input built from strokes, the rectangles of the lasso stroke
// and of the newest stroke, and the resets of the page's stroke list. Only
// the recognition input read from a note file holds the note's FileLock
// (shared); the intake takes none.
#include <jni.h>

#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_jni/qv_trail_convert.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

// The size is worked out anew at each call from the context's ROTATION_TYPE and the global
// MACHINETYPE, so rectangles and recognition input follow the rotation set at that moment.
CIMAGESIZE contextSize(const QvCommon& common) {
  return get_cimagesize(common.ROTATION_TYPE, convert_machine_type(MACHINETYPE));
}

// The bounding rectangle of the stroke's points on the context page, points
// outside the page kept.
cv::Rect pageRect(const QvCommon& common, const TrailContainer& stroke) {
  // The mapping gets its own copy because the stroke belongs to the context: LASSO_TRAIL and the
  // elements of PAGETRAILS arrive by const reference and are read again by later calls.
  TrailContainer copy = stroke;
  return getPointsRect(mapping_trail_points_to_cimagesize(copy, contextSize(common), false));
}

// The Java object takes a corner and a size, not two corners: Rect(10, 20, 30, 40) has its right
// edge at 40 and its bottom edge at 60. When the constructor throws, the result is null and the
// exception is pending.
jobject jniRect(JNIEnv* env, const cv::Rect& r) {
  return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, r.x, r.y, r.width, r.height);
}

// Visible ink: live, neither rubber nor lasso, not a control stroke, not white.
bool isVisibleInk(const TrailContainer& t) {
  // One failed test is enough to hide a stroke: status 0 with penType 3 is out, and so is an
  // otherwise ordinary stroke of penColor 255.
  return t.m_trailStatus >= 0 && t.penType != 3 && t.penType != 4 && t.preNum != -3 && t.penColor != 255;
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(getTrailContainer)(JNIEnv* env, jobject note, jstring japp, jstring jjournal,
                                                       jstring jlayer, jstring jpath, jint page, jint longPress) {
  return qvjni::withContext(env, note, "getTrailContainer", jobject(nullptr), [&](QvCommon& common) -> jobject {
    // A null string is answered with an empty list, so Java can iterate the result; null itself is
    // the fallback value handed to withContext.
    if (qvjni::anyNull({japp, jjournal, jlayer, jpath}, "getTrailContainer")) return generate_empty_jni_list(env);
    return PennibrixApi().get_trailcontainer(env, &common, jstring2str(env, japp), jstring2str(env, jjournal),
                                             jstring2str(env, jlayer), jstring2str(env, jpath), page, longPress);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getJniTrailContainer)(JNIEnv* env, jobject note, jobject jtrails,
                                                          jstring jjournal, jstring jlayer, jstring jpath, jint page,
                                                          jint longPress) {
  return qvjni::withContext(env, note, "getJniTrailContainer", jobject(nullptr), [&](QvCommon& common) -> jobject {
    if (qvjni::anyNull({jjournal, jlayer, jpath}, "getJniTrailContainer")) return generate_empty_jni_list(env);
    if (!is_jnitrail_list(env, jtrails)) {
      LOG(ERROR) << "getJniTrailContainer: not a list of JniTrailContainer";
      // With a Java exception pending no further object may be created through JNI, so null goes
      // back and the exception surfaces in Java. Without one, the wrong argument just gives an
      // empty list.
      return env->ExceptionCheck() ? nullptr : generate_empty_jni_list(env);
    }
    return PennibrixApi().get_jni_trailcontainer(env, &common, jtrails, jstring2str(env, jjournal),
                                                 jstring2str(env, jlayer), jstring2str(env, jpath), page, longPress);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getRecognDataPointerEvent)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getRecognDataPointerEvent", jobject(nullptr), [&](QvCommon& common) {
    qvjni::NativeLog log("getRecognDataPointerEvent");
    // REGIONALTRAILS is only read here and stays in the context, unlike PAGETRAILS in
    // getRecognDataPointerEventWithoutFile, which is used up.
    return get_trails_recogn_points(env, common.REGIONALTRAILS, contextSize(common));
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getRecognDataFromTrails)(JNIEnv* env, jobject, jobject jtrails, jint width,
                                                             jint height) {
  // No context is involved: the page size comes from the caller's width and height, so the
  // context's rotation has no influence on the result.
  return qvjni::guarded(env, "getRecognDataFromTrails", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getRecognDataFromTrails");
    if (jtrails == nullptr) {
      LOG(ERROR) << "getRecognDataFromTrails jni_trails is null";
      log.noEnd();
      return generate_empty_jni_list(env);
    }
    if (!is_jnitrail_list(env, jtrails)) {
      LOG(ERROR) << "getRecognDataFromTrails: not a list of JniTrailContainer";
      return env->ExceptionCheck() ? nullptr : generate_empty_jni_list(env);
    }
    const std::vector<TrailContainer> trails = generate_trails_by_jnitrails(env, jtrails);
    // The conversion calls into JNI and may leave an exception pending; the vector could then be
    // incomplete, so it is not turned into recognition input.
    if (env->ExceptionCheck()) return nullptr;
    return get_trails_recogn_points(env, trails, CIMAGESIZE{width, height, 1000});
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getRecognDataPointerEventWithoutFile)(JNIEnv* env, jobject note, jint skipNewest) {
  return qvjni::withContext(
      env, note, "getRecognDataPointerEventWithoutFile", jobject(nullptr), [&](QvCommon& common) -> jobject {
        qvjni::NativeLog log("getRecognDataPointerEventWithoutFile", true, qvjni::EndLine::kPlain);
        std::vector<TrailContainer> trails;
        // The swap takes the strokes out of the context before anything else happens, so this call
        // consumes them even if a later step fails. A second call with no new strokes in between
        // finds an empty list, and getLastTrailRect then answers null.
        trails.swap(common.PAGETRAILS);
        if (trails.empty()) {
          LOG(ERROR) << "not page trails";
          return generate_empty_jni_list(env);
        }
        // pop_back needs a non-empty vector, which the return above ensures. With three strokes
        // and skipNewest 1, two are used; the third is lost to the page as well, since it was
        // swapped out with the others.
        if (skipNewest == 1) trails.pop_back();
        return get_trails_recogn_points(env, trails, contextSize(common));
      });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getRecognDataPointerEventWithFile)(JNIEnv* env, jobject, jstring jpath, jint page,
                                                                       jboolean reduce) {
  return qvjni::guarded(env, "getRecognDataPointerEventWithFile", jobject(nullptr), [&]() -> jobject {
    if (qvjni::anyNull({jpath}, "getRecognDataPointerEventWithFile")) return generate_empty_jni_list(env);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "get_recogn_data_pointer_event_with_file parameters: file_path_string:" << path
              << " page_num_int:" << page << " reduce_flag_bool:" << (reduce ? 1 : 0);
    // The lock object lives to the end of the lambda and so covers the whole read by the engine.
    // If the lock is not held, the answer is an empty list, as for a null path.
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return generate_empty_jni_list(env);
    return PennibrixApi().get_recogn_data_pointer_event_with_file(env, path, page, reduce != JNI_FALSE);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getRegionTrailRect)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getRegionTrailRect", jobject(nullptr), [&](QvCommon& common) {
    qvjni::NativeLog log("getRegionTrailRect");
    cv::Rect rect = pageRect(common, common.LASSO_TRAIL);
    // The offset moves the rectangle from page to view coordinates and leaves its size alone: x
    // 500 with OFFSET_X 120 becomes 380. getLastTrailRect does no such shift, so the two results
    // are in different coordinates.
    rect.x -= common.OFFSET_X;
    rect.y -= common.OFFSET_Y;
    LOG(INFO) << "RegionTrailRect:" << qvjni::rectText(rect);
    return jniRect(env, rect);
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getLastTrailRect)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getLastTrailRect", jobject(nullptr), [&](QvCommon& common) -> jobject {
    qvjni::NativeLog log("getLastTrailRect", true, qvjni::EndLine::kPlain);
    // back() on an empty vector is undefined, so this test must stay ahead of it.
    if (common.PAGETRAILS.empty()) {
      LOG(INFO) << "no trails";
      return nullptr;
    }
    const TrailContainer& last = common.PAGETRAILS.back();
    const RecogResultData& rrd = last.rrd;
    // The recognition rectangle is only logged, for comparison with the one returned. Its corners
    // are turned into a size first: (10, 20) and (50, 80) give 40 by 60.
    LOG(INFO) << "rrd_rect:"
              << qvjni::rectText(cv::Rect(rrd.upLeftPointX, rrd.upLeftPointY, rrd.downRightPointX - rrd.upLeftPointX,
                                          rrd.downRightPointY - rrd.upLeftPointY));
    const cv::Rect rect = pageRect(common, last);
    LOG(INFO) << "trail_rect :" << qvjni::rectText(rect);
    return jniRect(env, rect);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkPageTrailsEmpty)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "checkPageTrailsEmpty", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("checkPageTrailsEmpty", true, qvjni::EndLine::kPlain);
    // The search ends at the first visible stroke. A list that holds only rubber, lasso, control
    // or white strokes counts as empty, although PAGETRAILS itself has elements.
    for (const TrailContainer& t : common.PAGETRAILS) {
      if (isVisibleInk(t)) {
        LOG(INFO) << "normal trail find";
        return JNI_FALSE;
      }
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(clearPageTrails)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "clearPageTrails", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("clearPageTrails", true, qvjni::EndLine::kPlain);
    // Only the page's list goes; REGIONALTRAILS and LASSO_TRAIL keep their strokes, so
    // getRegionTrailRect still answers for the old lasso.
    common.PAGETRAILS.clear();
    return JNI_TRUE;
  });
}

JNIEXPORT void JNICALL QV_NATIVE(cleanScreenForWord)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "cleanScreenForWord", [&](QvCommon& common) {
    qvjni::NativeLog log("cleanScreenForWord");
    // Unlike clearPageTrails, this also resets the context's images, so the two natives cannot
    // stand in for each other.
    common.PAGETRAILS.clear();
    common.reset_cimages();
  });
}

}  // extern "C"
