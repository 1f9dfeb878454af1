#include "qv_jni/qv_jni_native.h"

#include <climits>
#include <utility>

#include "native-lib.h"
#include "tools/ulog.h"

namespace qvjni {

NativeLog::NativeLog(std::string name, bool beginLine, EndLine end) : name_(std::move(name)), end_(end) {
  if (beginLine) LOG(INFO) << name_ << " Begin.//////////";
}

NativeLog::~NativeLog() {
  switch (end_) {
    case EndLine::kWithTime:
      LOG(INFO) << name_ << " End.////////// cost time:" << timer_.duration();
      break;
    case EndLine::kPlain:
      LOG(INFO) << name_ << " End.//////////";
      break;
    case EndLine::kNone:
      break;
  }
}

void logEscapedException(const char* native, const char* what) {
  LOG(ERROR) << native << " failed: " << (what != nullptr ? what : "exception");
}

bool clearPendingException(JNIEnv* env, const char* native) {
  if (env == nullptr || !env->ExceptionCheck()) return false;
  env->ExceptionClear();
  LOG(ERROR) << native << " failed: a Java exception was raised";
  return true;
}

QvCommon* noteContext(JNIEnv* env, jobject note, const char* native) {
  QvCommon* common = get_common_pointer(env, note);
  if (common == nullptr) LOG(ERROR) << native << ": no note context";
  return common;
}

bool isWritableRgba(const AndroidBitmapInfo& info, std::string* why) {
  const char* text = nullptr;
  if (info.width > static_cast<uint32_t>(INT_MAX) || info.height > static_cast<uint32_t>(INT_MAX)) {
    text = "Height or width exceeds int range";
  } else if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    text = "bitmap format is not RGBA_8888";
  } else if (info.width == 0 || info.height == 0) {
    text = "bitmap is empty";
  } else if (info.stride % 4 != 0 || info.stride / 4 < info.width) {
    text = "bitmap stride cannot hold its rows";
  }
  if (text != nullptr && why != nullptr) *why = text;
  return text == nullptr;
}

LockedBitmap::LockedBitmap(JNIEnv* env, jobject bitmap) : parser_(env, bitmap) {}

bool LockedBitmap::lock(const char* failText) {
  if (!parser_.process()) {
    LOG(ERROR) << failText;
    return false;
  }
  std::string why;
  if (!isWritableRgba(parser_.info, &why)) {
    parser_.unlock();
    LOG(ERROR) << why << " (format " << parser_.info.format << ", " << parser_.info.width << " x "
               << parser_.info.height << ", stride " << parser_.info.stride << ")";
    LOG(ERROR) << failText;
    return false;
  }
  return true;
}

cv::Mat LockedBitmap::view() const {
  if (parser_.pixels == nullptr) return cv::Mat();
  return cv::Mat(height(), width(), CV_8UC4, parser_.pixels, stride());
}

}  // namespace qvjni
