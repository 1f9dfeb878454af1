// Natives of PenniBrixNote that open and close a note context, set up the
// engine's logging and carry the settings of the note application.
#include <jni.h>

#include "qv_basic/qv_jni.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

extern "C" {

JNIEXPORT void JNICALL QV_NATIVE(getApplicationContext)(JNIEnv* env, jobject /*clazz*/, jobject context) {
  qvjni::guardedVoid(env, "getApplicationContext", [&] {
    if (context == nullptr) {
      LOG(ERROR) << "Received null context, cannot proceed";
      return;
    }
    freeRef(env, globalAppContext, true);
    globalAppContext = env->NewGlobalRef(context);
  });
}

}  // extern "C"
