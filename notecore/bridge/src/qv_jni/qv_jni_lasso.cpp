// The lasso native of PenniBrixNote: one JniOperateTrails request run by the
// lasso dispatcher on the receiver's note context.
#include <jni.h>

#include "qv_basic/qv_filelock.h"
#include "qv_common/qv_common.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "tools/ulog.h"

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(operateTrails)(JNIEnv* env, jobject note, jobject request) {
  return qvjni::withContext(env, note, "operateTrails", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("operateTrails");
    if (request == nullptr) {
      LOG(ERROR) << "operateTrails: no operation";
      return JNI_FALSE;
    }
    LassoOperate op;
    QvlassoProcess process;
    process.qv_parse_jni_operate_trails(env, request, &common, op);
    if (env->ExceptionCheck()) return JNI_FALSE;
    // Steps that may append to the note run with its lock held for the whole
    // step; the dispatcher and what it calls take it no further.
    FileLock lock(op.sFilePath);
    if (lasso_operation_writes_file(op.operation) && !lock.lock()) {
      LOG(ERROR) << "file_lock error";
      return JNI_FALSE;
    }
    // A step that writes the page writes what the context holds.
    if (lasso_operation_writes_file(op.operation) && common.page_write_refused("operateTrails")) {
      lock.unlock();
      return JNI_FALSE;
    }
    const bool done = process.qv_lasso_process(&common, op);
    if (lock.is_locked()) lock.unlock();
    return done ? JNI_TRUE : JNI_FALSE;
  });
}

}  // extern "C"
