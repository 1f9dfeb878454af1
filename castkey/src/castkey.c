/* The screencast socket key, handed to Java as a new string on each call.
 * The key is a build setting (CASTKEY_SOCKET_KEY); nothing here logs it. */
#include <jni.h>

#include "castkey_config.h"

__attribute__((visibility("default"))) JNIEXPORT jstring JNICALL
Java_com_kelvo_pennibrix_screencast_socketio_JNIKey_get_1socket_1key(JNIEnv* env, jobject self) {
  (void)self;
  /* On failure the VM returns null with an OutOfMemoryError pending, which
   * reaches the caller as it is. */
  return (*env)->NewStringUTF(env, CASTKEY_SOCKET_KEY);
}
