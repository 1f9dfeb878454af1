#include <android/bitmap.h>

namespace {

// Field ids are looked up on every call: the interface keeps no state and the
// stand-in class may be loaded by any class loader.
bool intField(JNIEnv* env, jobject bitmap, const char* name, jint& value) {
  jclass cls = env->GetObjectClass(bitmap);
  jfieldID id = env->GetFieldID(cls, name, "I");
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    env->ExceptionClear();
    return false;
  }
  value = env->GetIntField(bitmap, id);
  return true;
}

bool setIntField(JNIEnv* env, jobject bitmap, const char* name, jint value) {
  jclass cls = env->GetObjectClass(bitmap);
  jfieldID id = env->GetFieldID(cls, name, "I");
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    env->ExceptionClear();
    return false;
  }
  env->SetIntField(bitmap, id, value);
  return true;
}

bool usable(JNIEnv* env, jobject bitmap) {
  return env != nullptr && bitmap != nullptr && !env->ExceptionCheck();
}

}  // namespace

extern "C" int AndroidBitmap_getInfo(JNIEnv* env, jobject jbitmap, AndroidBitmapInfo* info) {
  if (!usable(env, jbitmap) || info == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jint width = 0, height = 0, stride = 0, format = 0;
  if (!intField(env, jbitmap, "width", width) || !intField(env, jbitmap, "height", height) ||
      !intField(env, jbitmap, "stride", stride) || !intField(env, jbitmap, "format", format)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  if (width < 0 || height < 0 || stride < 0 || format < 0) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  info->width = static_cast<uint32_t>(width);
  info->height = static_cast<uint32_t>(height);
  info->stride = static_cast<uint32_t>(stride);
  info->format = static_cast<uint32_t>(format);
  info->flags = 0;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr) {
  if (!usable(env, jbitmap)) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jclass cls = env->GetObjectClass(jbitmap);
  jfieldID id = env->GetFieldID(cls, "pixels", "Ljava/nio/ByteBuffer;");
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    env->ExceptionClear();
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  jobject buffer = env->GetObjectField(jbitmap, id);
  void* address = buffer != nullptr ? env->GetDirectBufferAddress(buffer) : nullptr;
  if (buffer != nullptr) env->DeleteLocalRef(buffer);
  if (address == nullptr) return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  jint locks = 0;
  if (!intField(env, jbitmap, "lockCount", locks) || !setIntField(env, jbitmap, "lockCount", locks + 1)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  if (addrPtr != nullptr) *addrPtr = address;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap) {
  if (!usable(env, jbitmap)) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jint locks = 0;
  if (!intField(env, jbitmap, "lockCount", locks) || locks <= 0) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  return setIntField(env, jbitmap, "lockCount", locks - 1) ? ANDROID_BITMAP_RESULT_SUCCESS
                                                           : ANDROID_BITMAP_RESULT_BAD_PARAMETER;
}
