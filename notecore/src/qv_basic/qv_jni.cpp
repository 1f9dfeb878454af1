#include "qv_basic/qv_jni.h"

#include <cstdint>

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

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4 bytes), or 0.
// Overlong forms, surrogates coded as UTF-8 (except the modified form's
// pairs, which stay valid) and values above U+10FFFF are not well formed.
size_t utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto continuation = [&](size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (lead == 0xC0 && i + 1 < text.size() && byte(i + 1) == 0x80) return 2;  // modified UTF-8's zero
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
    if (lead == 0xF4 && byte(i + 1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string to_modified_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size() && text[i] != '\0';) {
    const size_t n = utf8SequenceLength(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no sequence
      ++i;
    } else if (n == 4) {
      // A supplementary character becomes its surrogate pair, three bytes each.
      const uint32_t c = ((static_cast<unsigned char>(text[i]) & 0x07u) << 18) |
                         ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                         ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                         (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      const uint32_t v = c - 0x10000u;
      for (const uint32_t unit : {0xD800u + (v >> 10), 0xDC00u + (v & 0x3FFu)}) {
        out += static_cast<char>(0xE0u | (unit >> 12));
        out += static_cast<char>(0x80u | ((unit >> 6) & 0x3Fu));
        out += static_cast<char>(0x80u | (unit & 0x3Fu));
      }
      i += 4;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

jstring str2jstring(JNIEnv* env, const std::string& text) {
  if (env == nullptr) return nullptr;
  // Texts read from files may hold any bytes; NewStringUTF takes only
  // modified UTF-8.
  return env->NewStringUTF(to_modified_utf8(text).c_str());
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
