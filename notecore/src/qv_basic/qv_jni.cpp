#include "qv_basic/qv_jni.h"


#include "native-lib.h"
#include "tools/ulog.h"

jobject globalBinder = nullptr;
jobject globalAppContext = nullptr;

namespace {

template <typename T>
void deleteRef(JNIEnv* env, T& ref, bool global) {
  if (ref == nullptr) return;
  if (env != nullptr) {
    if (global) {
      env->DeleteGlobalRef(ref);
    } else {
      env->DeleteLocalRef(ref);
    }
  }
  ref = nullptr;
}

}  // namespace

jstring str2jstring(JNIEnv* env, const std::string& text) {
  if (env == nullptr) return nullptr;
  return env->NewStringUTF(text.c_str());
}

std::string jstring2str(JNIEnv* env, jstring text) {
  if (env == nullptr || text == nullptr) return std::string();
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) {
    env->ExceptionClear();
    return std::string();
  }
  std::string result(chars);
  env->ReleaseStringUTFChars(text, chars);
  return result;
}

jstring utf8_to_jstring(JNIEnv* env, const std::string& text) {
  if (env == nullptr) return nullptr;
  if (g_jni_string_class == nullptr || g_jni_string_method_ctor_init == nullptr || g_jni_jstring_utf8 == nullptr) {
    LOG(ERROR) << "utf8_to_jstring: jni cache not filled";
    return nullptr;
  }
  const jsize length = static_cast<jsize>(text.size());
  jbyteArray bytes = env->NewByteArray(length);
  if (bytes == nullptr) {
    env->ExceptionClear();
    LOG(ERROR) << "utf8_to_jstring: NewByteArray failed, length:" << length;
    return nullptr;
  }
  env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text.data()));
  jobject result = env->NewObject(g_jni_string_class, g_jni_string_method_ctor_init, bytes, g_jni_jstring_utf8);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    LOG(ERROR) << "utf8_to_jstring: new String(byte[], \"UTF-8\") failed";
    if (result != nullptr) env->DeleteLocalRef(result);
    result = nullptr;
  }
  freeRef(env, bytes, false);
  return static_cast<jstring>(result);
}

void freeRef(JNIEnv* env, jobject& ref, bool global) { deleteRef(env, ref, global); }
void freeRef(JNIEnv* env, jbyteArray& ref, bool global) { deleteRef(env, ref, global); }
void freeRef(JNIEnv* env, jstring& ref, bool global) { deleteRef(env, ref, global); }
void freeRef(JNIEnv* env, jclass& ref, bool global) { deleteRef(env, ref, global); }
void freeRef(JNIEnv* env, jfloatArray& ref, bool global) { deleteRef(env, ref, global); }

jobject generate_empty_jni_list(JNIEnv* env) {
  if (env == nullptr || g_jni_list_class == nullptr || g_jni_list_method_init == nullptr) return nullptr;
  jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    if (list != nullptr) env->DeleteLocalRef(list);
    return nullptr;
  }
  return list;
}

void getGlobalBinder(JNIEnv* env) {
  if (globalBinder != nullptr) {
    if (env == nullptr) {
      // Cannot be released without an env; forget it so it is fetched anew.
      globalBinder = nullptr;
      return;
    }
    if (!env->ExceptionCheck()) return;
    env->ExceptionDescribe();
    env->ExceptionClear();
    freeRef(env, globalBinder, true);
    return;
  }
  if (env == nullptr) {
    LOG(ERROR) << " env is nullptr";
    return;
  }
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    LOG(ERROR) << " env is wrong";
    return;
  }
  if (g_jni_handwriteclient_class == nullptr || g_jni_handwriteclient_staticmethod_getinstance == nullptr ||
      g_jni_handwriteclient_method_getbinder == nullptr) {
    LOG(ERROR) << " jni cache not filled";
    return;
  }
  jobject instance =
      env->CallStaticObjectMethod(g_jni_handwriteclient_class, g_jni_handwriteclient_staticmethod_getinstance);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    freeRef(env, instance, false);
  }
  if (instance == nullptr) {
    LOG(ERROR) << " singletonInstance is nullptr";
    return;
  }
  jobject binder = env->CallObjectMethod(instance, g_jni_handwriteclient_method_getbinder);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    freeRef(env, binder, false);
  }
  if (binder == nullptr) {
    LOG(ERROR) << " binderObj is nullptr";
    freeRef(env, instance, false);
    return;
  }
  globalBinder = env->NewGlobalRef(binder);
  freeRef(env, binder, false);
  freeRef(env, instance, false);
  LOG(INFO) << " reset globalBinder SUCCESS";
}

void deleteGlobalBinder(JNIEnv* env) { freeRef(env, globalBinder, true); }
