// Natives of PenniBrixNote that open and close a note context, set up the
// engine's logging and carry the settings of the note application.
#include <android/log.h>
#include <jni.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"


namespace {

constexpr const char* kBanner = "file-based | branch: plugin | version: 1.190.45";

// Refills the four global rotation rectangles for the current MACHINETYPE, so it has to run again
// whenever that global changes. Each one starts at the origin and takes the size get_cimagesize
// returns for its code, for example 1090 for ROTATION_HORI_RECT_CV.
void setRotationRects() {
  const std::string machine = convert_machine_type(MACHINETYPE);
  const std::pair<int, cv::Rect*> codes[] = {{1000, &ROTATION_VERT_RECT_CV},
                                            {1090, &ROTATION_HORI_RECT_CV},
                                            {2090, &ROTATION_UD_RECT_CV},
                                            {2000, &ROTATION_LR_RECT_CV}};
  for (const auto& [code, rect] : codes) {
    const CIMAGESIZE size = get_cimagesize(code, machine);
    *rect = cv::Rect(0, 0, size.width, size.height);
  }
}

// Shared body of noteInitProcess and markInitProcess; mark picks the log name and the QvCommon
// initialiser. The stroke limits are stored in the context before that initialiser is called, so
// it finds them already set for this machine type.
jboolean initCanvas(JNIEnv* env, jobject note, jint machineType, bool mark) {
  const char* name = mark ? "markInitProcess" : "noteInitProcess";
  return qvjni::withContext(env, note, name, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log(name, true, qvjni::EndLine::kPlain);
    int maxX = 0;
    int maxY = 0;
    get_max_xy(maxX, maxY);
    common.TRAILMAXX = maxX;
    common.TRAILMAXY = maxY;
    // Machine type 5 has its axes exchanged: if get_max_xy gave 200 and 100, TRAILMAXX becomes 100
    // and TRAILMAXY 200. Both were just assigned afresh, so a second call does not swap them back.
    if (machineType == 5) std::swap(common.TRAILMAXX, common.TRAILMAXY);
    LOG(INFO) << "machine_type:" << machineType << " TRAILMAXX:" << common.TRAILMAXX
              << " TRAILMAXY:" << common.TRAILMAXY;
    const bool done = mark ? common.mark_init_process(machineType) : common.note_init_process(machineType);
    if (mark && !done) LOG(ERROR) << "markInitProcess error";
    return done ? JNI_TRUE : JNI_FALSE;
  });
}

// Common body of LOGINFO, LOGWARN and LOGERROR: one Java message goes to glog and to the Android
// log. Severity and priority are separate parameters because the two logs number their levels
// differently, so a caller must pass a matching pair.
void logFromJava(JNIEnv* env, jstring label, jstring text, google::LogSeverity severity, int priority,
                 const char* native) {
  qvjni::guardedVoid(env, native, [&] {
    const std::string l = jstring2str(env, label);
    const std::string t = jstring2str(env, text);
    LOG_AT_LEVEL(severity) << l << ": " << t;
    // The Java text is an argument and not the format string, so a message such as 50%d is printed
    // as it stands instead of making the call read an argument that was not passed.
    __android_log_print(priority, QV_LOG_TAG, "%s: %s", l.c_str(), t.c_str());
  });
}

}  // namespace

extern "C" {

// Builds a QvCommon and hands its address to a new Java object, which from then on owns the
// context until freeCommon is called on it. Returns null when the Java object could not be made.
JNIEXPORT jobject JNICALL QV_NATIVE(createPenniBrixNote)(JNIEnv* env, jclass /*clazz*/) {
  return qvjni::guarded(env, "createPenniBrixNote", jobject(nullptr), [&]() -> jobject {
    QV_TIMER timer;
    ulog(ULOG_ERROR, "createPenniBrixNote Begin.//////////");
    if (G_DEBUGMODE) {
      for (int i = 0; i < 3; ++i) ulog(ULOG_ERROR, "The release version needs to turn off G_DEBUGMODE");
    }
    auto* common = new QvCommon();
    // The pointer goes through intptr_t, an integer of pointer width, before it is widened to
    // jlong, so the same code holds for 32-bit and 64-bit processes.
    jobject note = env->NewObject(g_jni_pennibrix_class, g_jni_pennibrix_method_init,
                                  static_cast<jlong>(reinterpret_cast<intptr_t>(common)));
    // A constructor that throws leaves an exception pending, so either sign counts as failure.
    if (note == nullptr || env->ExceptionCheck()) {
      // No Java object holds the context: nothing could free it later.
      delete common;
      return nullptr;
    }
    ulog(ULOG_ERROR, "createPenniBrixNote End.////////// cost time:%f", timer.duration());
    return note;
  });
}

// Destroys the context that createPenniBrixNote made. The order matters: look up the field, zero
// it, then delete.
JNIEXPORT void JNICALL QV_NATIVE(freeCommon)(JNIEnv* env, jobject note) {
  qvjni::guardedVoid(env, "freeCommon", [&] {
    qvjni::NativeLog log("freeCommon", true, qvjni::EndLine::kPlain);
    QvCommon* common = get_common_pointer(env, note);
    if (common == nullptr) return;
    // The field is cleared before the context goes, so a second call (or any
    // instance native afterwards) finds no context instead of a freed one.
    jclass cls = env->GetObjectClass(note);
    jfieldID field = env->GetFieldID(cls, "pointer", "J");
    env->DeleteLocalRef(cls);
    // Without the field the pointer can't be cleared, so the context is kept: deleting it would
    // leave the Java object with the address of freed memory.
    if (field == nullptr || env->ExceptionCheck()) return;
    env->SetLongField(note, field, 0);
    delete common;
  });
}

// Sets up the engine's log with the given folder and tag, then writes the banner and a few
// settings. Until the engine's logInit has run, only the Android log is written to; the LOG lines
// come after it.
JNIEXPORT void JNICALL QV_NATIVE(logInit)(JNIEnv* env, jobject /*clazz*/, jstring folder, jstring tag) {
  qvjni::guardedVoid(env, "logInit", [&] {
    QV_TIMER timer;
    __android_log_print(ANDROID_LOG_INFO, QV_LOG_TAG, "logInit Begin.");
    const std::string folderText = jstring2str(env, folder);
    const std::string tagText = jstring2str(env, tag);
    logInit(folderText, tagText);
    set_DEBUG_ANTI_MODE(false);
    LOG(INFO) << tagText << ":" << kBanner;
    __android_log_print(ANDROID_LOG_INFO, QV_LOG_TAG, "%s:%s", tagText.c_str(), kBanner);
    if (G_DEBUGMODE) LOG(ERROR) << "The release version must turn off G_DEBUGMODE";
    LOG(INFO) << " MIN_STEP_DRAW :" << MIN_STEP_DRAW;
    LOG(INFO) << "logInit End.////////// cost time:" << timer.duration();
    __android_log_print(ANDROID_LOG_INFO, QV_LOG_TAG, "logInit End.////////// cost time:%f", timer.duration());
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(noteInitProcess)(JNIEnv* env, jobject note, jint machineType) {
  return initCanvas(env, note, machineType, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(markInitProcess)(JNIEnv* env, jobject note, jint machineType) {
  return initCanvas(env, note, machineType, true);
}

// Changes the machine type for the whole process, not for one note, and brings the rotation
// rectangles in line. MACHINETYPE has to be stored first because setRotationRects reads it.
JNIEXPORT void JNICALL QV_NATIVE(setMachineType)(JNIEnv* env, jobject /*clazz*/, jint machineType) {
  qvjni::guardedVoid(env, "setMachineType", [&] {
    MACHINETYPE = machineType;
    setRotationRects();
    LOG(INFO) << "set machine type:" << machineType;
  });
}

// Applies offsets and rotation to the context, acting only on values that differ from the stored
// ones. A call that changes just an offset leaves the layer images alone, and a repeated call only
// returns JNI_TRUE.
JNIEXPORT jboolean JNICALL QV_NATIVE(screenRotation)(JNIEnv* env, jobject note, jint rotation, jint offsetX,
                                                     jint offsetY) {
  return qvjni::withContext(env, note, "screenRotation", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    if (offsetX != common.OFFSET_X) {
      common.OFFSET_X = offsetX;
      LOG(INFO) << " screenRotation OFFSET_X:" << offsetX;
    }
    if (offsetY != common.OFFSET_Y) {
      common.OFFSET_Y = offsetY;
      LOG(INFO) << " screenRotation OFFSET_Y:" << offsetY;
    }
    if (rotation != common.ROTATION_TYPE) {
      common.ROTATION_TYPE = rotation;
      // A new rotation regenerates all six layers, the lasso layer included, before the trimming
      // rectangle is initialised again.
      for (const char* layer : {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3", "BGLAYER", "LASSOLAYER"}) {
        common.generate_layer_cimage_by_rotation(layer, rotation);
      }
      common.init_trimming_rect();
      LOG(INFO) << " screenRotation SCREENROTATION TYPE:" << rotation;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT void JNICALL QV_NATIVE(changeDirtyFlag)(JNIEnv* env, jobject note, jboolean on) {
  qvjni::withContextVoid(env, note, "changeDirtyFlag", [&](QvCommon& common) {
    // A jboolean is an unsigned byte, so the comparison with 0 turns whatever Java sent into a
    // plain bool; the other flag natives do the same.
    common.DIRTY_DATA.on = on != 0;
    LOG(INFO) << (on != 0 ? "turn on DIRTYFLAG" : "turn off DIRTYFLAG");
  });
}

JNIEXPORT void JNICALL QV_NATIVE(setLayersSaveFlagFalse)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "setLayersSaveFlagFalse", [&](QvCommon& common) {
    qvjni::NativeLog log("setLayersSaveFlagFalse");
    common.SAVE_MAINLAYER = false;
    common.SAVE_LAYER1 = false;
    common.SAVE_LAYER2 = false;
    common.SAVE_LAYER3 = false;
    common.SAVE_BGLAYER = false;
  });
}

JNIEXPORT void JNICALL QV_NATIVE(setTrimmingRect)(JNIEnv* env, jobject note, jint x, jint y, jint width,
                                                  jint height) {
  qvjni::withContextVoid(env, note, "setTrimmingRect", [&](QvCommon& common) {
    qvjni::NativeLog log("setTrimmingRect", true, qvjni::EndLine::kPlain);
    common.TRIMMING_RECT_CV = cv::Rect(x, y, width, height);
    LOG(INFO) << "TRIMMING_RECT_CV:"
              << "[" << width << " x " << height << " from (" << x << ", " << y << ")]";
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changeRecognFiveStarFlag)(JNIEnv* env, jobject note, jboolean on) {
  return qvjni::withContext(env, note, "changeRecognFiveStarFlag", jboolean(JNI_FALSE), [&](QvCommon& common) {
    common.RECOGN_FIVESTAR_FLAG = on != 0;
    LOG(INFO) << "Change Recogn Fivestar Flag:" << (on != 0 ? 1 : 0);
    // The cast matters: this lambda has no declared return type, and JNI_TRUE alone is an int
    // constant, which would make it return int instead of jboolean.
    return jboolean(JNI_TRUE);
  });
}

JNIEXPORT void JNICALL QV_NATIVE(changeRecognStatus)(JNIEnv* env, jobject note, jboolean on) {
  qvjni::withContextVoid(env, note, "changeRecognStatus", [&](QvCommon& common) {
    common.REALTIMERECOGN = on != 0;
    LOG(INFO) << "REALTIMERECOGN changed:" << (on != 0 ? 1 : 0);
  });
}

JNIEXPORT void JNICALL QV_NATIVE(changeSparseTrailFlag)(JNIEnv* env, jobject note, jboolean on) {
  qvjni::withContextVoid(env, note, "changeSparseTrailFlag", [&](QvCommon& common) {
    common.G_SPARSE_TRAIL = on != 0;
    LOG(INFO) << (on != 0 ? "turn on G_SPARSE_TRAIL" : "turn off G_SPARSE_TRAIL");
  });
}

JNIEXPORT void JNICALL QV_NATIVE(changeRefreshAreaStatus)(JNIEnv* env, jobject note, jboolean on) {
  qvjni::withContextVoid(env, note, "changeRefreshAreaStatus", [&](QvCommon& common) {
    common.REFRESH_INFO = on != 0;
    // Emptied when switching on and when switching off, so a rectangle from before the switch is
    // not taken over into the new state.
    common.REFRESH_RECT = cv::Rect(0, 0, 0, 0);
    LOG(INFO) << "REFRESH_INFO changed:" << (on != 0 ? 1 : 0);
  });
}

JNIEXPORT void JNICALL QV_NATIVE(changeDrawVersion)(JNIEnv* env, jobject note, jint version) {
  qvjni::withContextVoid(env, note, "changeDrawVersion", [&](QvCommon& common) {
    // Only 1, 3 and 4 are accepted. Another value, 2 for instance, is logged and the context keeps
    // the version it had.
    if (version == 1 || version == 3 || version == 4) {
      common.DRAWVERSION = version;
      LOG(INFO) << "current DRAWVERSION:" << version;
    } else {
      LOG(WARNING) << "wrong DRAWVERSION:" << version;
    }
  });
}

// Only raises a flag in the context and returns at once, without waiting for an update to end.
JNIEXPORT void JNICALL QV_NATIVE(stopFileUpdate)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "stopFileUpdate", [&](QvCommon& common) {
    common.STOP_FILE_UPDATE = true;
    LOG(INFO) << "stopFileUpdate suc.//////////";
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getUpdateInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "getUpdateInfo", jobject(nullptr), [&](QvCommon& common) -> jobject {
    jstring path = str2jstring(env, common.UPDATE_FILE_PATH.get());
    if (path == nullptr) return nullptr;
    jobject info = env->NewObject(g_jni_updateinfo_class, g_jni_updateinfo_method_init, path,
                                  static_cast<jint>(common.UPDATE_PAGE.load()));
    freeRef(env, path, false);
    return info;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkIfUpgrading)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "checkIfUpgrading", jboolean(JNI_FALSE), [&](QvCommon& common) {
    // The answer comes from the path alone: an update counts as running for as long as
    // UPDATE_FILE_PATH is not empty.
    return common.UPDATE_FILE_PATH.empty() ? jboolean(JNI_FALSE) : jboolean(JNI_TRUE);
  });
}

JNIEXPORT void JNICALL QV_NATIVE(setPointsInterval)(JNIEnv* env, jobject /*clazz*/, jint interval) {
  qvjni::guardedVoid(env, "setPointsInterval", [&] {
    // Two is the smallest interval taken; 1, 0 or a negative value is logged and leaves the
    // process-wide INTERVAL_LENGTH as it was.
    if (interval < 2) {
      LOG(WARNING) << "Invalid interval length";
      return;
    }
    INTERVAL_LENGTH = interval;
  });
}

JNIEXPORT void JNICALL QV_NATIVE(DEBUGMODE)(JNIEnv* env, jobject /*clazz*/, jboolean on) {
  qvjni::guardedVoid(env, "DEBUGMODE", [&] {
    G_DEBUGMODE = on != 0;
    LOG(INFO) << (G_DEBUGMODE ? "G_DEBUGMODE is on" : "G_DEBUGMODE is off");
    g_logCimageOpFlag = G_DEBUGMODE ? 1 : 0;
  });
}

// Keeps the Android context for use after this call. The reference passed in is valid only until
// the native returns, hence the global one. A null context is refused and leaves the former one in
// place.
JNIEXPORT void JNICALL QV_NATIVE(getApplicationContext)(JNIEnv* env, jobject /*clazz*/, jobject context) {
  qvjni::guardedVoid(env, "getApplicationContext", [&] {
    if (context == nullptr) {
      LOG(ERROR) << "Received null context, cannot proceed";
      return;
    }
    // The former global reference is released first, or each repeated call would leave one behind.
    // Passing the same object again works, since context is a reference of its own.
    freeRef(env, globalAppContext, true);
    globalAppContext = env->NewGlobalRef(context);
  });
}

JNIEXPORT void JNICALL QV_NATIVE(freeDrawCache)(JNIEnv* env, jobject /*clazz*/) {
  qvjni::guardedVoid(env, "freeDrawCache", [&] {
    std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
    // Must be declared after the lock: locals are destroyed in reverse order, so the old caches go
    // before REDRAW_MUTEX is released.
    DRAW_PARA fresh;
    swap(fresh, G_DRAW_PARA);
    LOG(INFO) << "freeDrawCache success";
    // `fresh` now holds the old context and its caches; they go here, still
    // under the lock.
  });
}

JNIEXPORT void JNICALL QV_NATIVE(freeZxEraserCimage)(JNIEnv* env, jobject /*clazz*/) {
  qvjni::guardedVoid(env, "freeZxEraserCimage", [&] {
    PennibrixApi api;
    api.free_zx_eraser_cimage();
    LOG(INFO) << "free_zx_eraser_cimage success";
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(sleepByJniLib)(JNIEnv* env, jobject /*clazz*/, jint seconds) {
  return qvjni::guarded(env, "sleepByJniLib", jboolean(JNI_TRUE), [&] {
    LOG(INFO) << "sleepByJniLib.////////// " << seconds;
    // Without the check a negative value would turn into a huge unsigned one: -1 would become
    // 4294967295 seconds. Zero and below return at once with JNI_TRUE.
    if (seconds > 0) sleep(static_cast<unsigned>(seconds));
    return jboolean(JNI_TRUE);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(usleepByJniLib)(JNIEnv* env, jobject /*clazz*/, jint microseconds) {
  return qvjni::guarded(env, "usleepByJniLib", jboolean(JNI_TRUE), [&] {
    LOG(INFO) << "usleepByJniLib.////////// " << microseconds;
    if (microseconds > 0) usleep(static_cast<useconds_t>(microseconds));
    return jboolean(JNI_TRUE);
  });
}

JNIEXPORT jlong JNICALL QV_NATIVE(getFileContentSize)(JNIEnv* env, jobject /*clazz*/, jstring path) {
  return qvjni::guarded(env, "getFileContentSize", jlong(-1), [&]() -> jlong {
    const std::string file = jstring2str(env, path);
    // A folder opens and seeks like a file but has no content size.
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is refused as well. When stat itself
    // fails, the path still goes on to get_file_content_size, which then gives the result.
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      LOG(ERROR) << "getFileContentSize: a folder, not a file: " << file;
      return -1;
    }
    return static_cast<jlong>(get_file_content_size(file));
  });
}

JNIEXPORT jlong JNICALL QV_NATIVE(getFileInode)(JNIEnv* env, jobject /*clazz*/, jstring path) {
  return qvjni::guarded(env, "getFileInode", jlong(-1),
                        [&] { return static_cast<jlong>(get_file_inode(jstring2str(env, path))); });
}

JNIEXPORT void JNICALL QV_NATIVE(LOGINFO)(JNIEnv* env, jobject /*clazz*/, jstring label, jstring text) {
  // Each of these three natives pairs a glog severity with the Android priority of the same rank.
  logFromJava(env, label, text, google::GLOG_INFO, ANDROID_LOG_INFO, "LOGINFO");
}

JNIEXPORT void JNICALL QV_NATIVE(LOGWARN)(JNIEnv* env, jobject /*clazz*/, jstring label, jstring text) {
  logFromJava(env, label, text, google::GLOG_WARNING, ANDROID_LOG_WARN, "LOGWARN");
}

JNIEXPORT void JNICALL QV_NATIVE(LOGERROR)(JNIEnv* env, jobject /*clazz*/, jstring label, jstring text) {
  logFromJava(env, label, text, google::GLOG_ERROR, ANDROID_LOG_ERROR, "LOGERROR");
}

}  // extern "C"
