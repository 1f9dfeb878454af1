/*
 * Gives the JNI natives their common steps: logging, note locks, bitmap access, page records and
 * Java lists. A native typically opens a NativeLog, takes a NoteLock and checks held(), loads its
 * page, then locks the bitmap and hands it with the image to writePage or writeGray. Logs and
 * locks are tied to scope, so early returns close them too. The helpers mostly report failure by a
 * false or null result with a log line, and the caller chooses what Java receives.
 */
#include "qv_jni/qv_jni_native.h"

#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <utility>

#include "native-lib.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "tools/ulog.h"

namespace qvjni {

NativeLog::NativeLog(std::string name, bool beginLine, EndLine end) : name_(std::move(name)), end_(end) {
  if (beginLine) LOG(INFO) << name_ << " Begin.//////////";
}

// Runs when the native's scope ends, so early returns get their End line as well. kNone is for
// natives that write a closing line of their own.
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

// After a Java exception this has to come before most other JNI calls, which are not allowed while
// one is pending. True means that an exception was there and has been cleared, so Java will not
// see it.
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

// why may be null and is written only for a refused bitmap. Stride is in bytes, four to a pixel: a
// row of 100 pixels needs at least 400. A stride of 396 holds 99 pixels and is refused, and 402 is
// refused as no multiple of 4.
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
    // process() has succeeded by now, so a bitmap turned away has to be unlocked here; a false
    // result leaves the caller nothing to undo.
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
  // The Mat wraps the bitmap's pixels without copying them, so it must not be used once they are
  // unlocked. Passing the stride allows for padded rows.
  return cv::Mat(height(), width(), CV_8UC4, parser_.pixels, stride());
}

PagefeatureReadFlag pageWithoutStrokes() {
  PagefeatureReadFlag flags;
  // The order matters: set_all after the three switches would turn the strokes on again.
  flags.set_all(true);
  flags.totalpath = false;
  flags.totalpath_header = false;
  flags.totalpath_trails = false;
  return flags;
}

PagefeatureReadFlag orientationOnly() {
  PagefeatureReadFlag flags;
  flags.set_all(false);
  flags.orientation = true;
  return flags;
}

bool readPage(const std::string& path, int page, PagefeatureReadFlag flags, Pagefeature& record,
              const char* failText) {
  if (QvfileLoad().load_pagefeature(path, record, page, flags) == 0) return true;
  LOG(ERROR) << failText;
  return false;
}

bool readFileAndPage(const std::string& path, int page, PagefeatureReadFlag flags, Filefeature& file,
                     Pagefeature& record, const char* failText, bool infoLevel) {
  Fileindex index;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, record, page, flags) == 0) return true;
  // infoLevel is for callers that expect such failures; loadMarkDataWithColor passes true.
  LOG_AT_LEVEL(infoLevel ? google::GLOG_INFO : google::GLOG_ERROR) << failText;
  return false;
}

namespace {
bool fits(LockedBitmap& bitmap, const cv::Mat& image, const char* imageLabel) {
  if (bitmap.sameSize(image)) return true;
  LOG(INFO) << "bitmapInfo.width:" << bitmap.width() << " height:" << bitmap.height();
  LOG(INFO) << imageLabel << image.cols << (std::string(imageLabel).find("cols") != std::string::npos ? " rows:" : " height:")
            << image.rows;
  LOG(ERROR) << "bitmap does not match cimage";
  return false;
}
}  // namespace

bool writePage(LockedBitmap& bitmap, const cv::Mat& bgra, const char* imageLabel) {
  // rgba_to_pixels is given a stride but no bitmap height, so the size test has to come first: a
  // taller image would otherwise be written beyond the last row.
  return fits(bitmap, bgra, imageLabel) && rgba_to_pixels(bgra, bitmap.pixels(), bitmap.stride());
}

bool writeGray(LockedBitmap& bitmap, const cv::Mat& gray, int table, const char* imageLabel) {
  return fits(bitmap, gray, imageLabel) && gray_to_pixels(gray, bitmap.pixels(), table, bitmap.stride());
}

bool rectFromJava(JNIEnv* env, jobject rect, cv::Rect& out) {
  // The edges are widened to 64 bits before subtracting: left -2000000000 and right 2000000000
  // give 4000000000, which no int holds, so the rectangle is refused and out stays unchanged.
  // Reversed edges pass and give a negative width or height.
  const int64_t left = env->GetIntField(rect, g_jni_rect_field_left);
  const int64_t top = env->GetIntField(rect, g_jni_rect_field_top);
  const int64_t width = env->GetIntField(rect, g_jni_rect_field_right) - left;
  const int64_t height = env->GetIntField(rect, g_jni_rect_field_bottom) - top;
  const auto fits = [](int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
  if (!fits(width) || !fits(height)) {
    LOG(ERROR) << "rect out of range: left " << left << " top " << top << " width " << width << " height " << height;
    return false;
  }
  out = cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height));
  return true;
}

std::string rectText(const cv::Rect& r) {
  return "[" + std::to_string(r.width) + " x " + std::to_string(r.height) + " from (" + std::to_string(r.x) + ", " +
         std::to_string(r.y) + ")]";
}

void turnToOrientation(cv::Mat& image, int targetWidth, int targetHeight) {
  // Only the shapes are compared, so a square image or a square target is left unturned.
  const bool turn = (targetHeight < targetWidth && image.cols < image.rows) ||
                    (targetWidth < targetHeight && image.rows < image.cols);
  if (turn) cv::rotate(image, image, cv::ROTATE_90_COUNTERCLOCKWISE);
}

namespace {
FileLock::Mode modeOf(NoteAccess access) {
  return access == NoteAccess::kRead ? FileLock::Mode::kShared : FileLock::Mode::kExclusive;
}
}  // namespace

NoteLock::NoteLock(const std::string& path, NoteAccess access)
    : lock_(std::make_unique<FileLock>(path, modeOf(access))) {
  // A refused lock raises no exception here: callers have to ask held() before they touch the
  // file. The destructor unlocks only what was obtained.
  held_ = lock_->lock();
  if (!held_) LOG(ERROR) << "file_lock error";
}

NoteLock::NoteLock(const std::string& path, NoteAccess access, const FileLock::Place& place)
    : lock_(std::make_unique<FileLock>(path, modeOf(access), place)) {
  held_ = lock_->lock();
  if (!held_) LOG(ERROR) << "file_lock error";
}

NoteLock::~NoteLock() {
  if (held_) lock_->unlock();
}

NoteLocks::NoteLocks(std::vector<std::pair<std::string, NoteAccess>> paths) {
  // Ordered and told apart by the files' keys, so that every name of one
  // note (two spellings, a hard link) is one lock and every native takes its
  // notes in one order. Each path is resolved once; the lock uses that.
  struct Named {
    FileLock::Place place;
    std::string path;
    NoteAccess access;
    const FileLock::Key& key() const { return place.order(); }
  };
  std::vector<Named> named;
  for (auto& [path, access] : paths) {
    // Empty paths are left out. The place is worked out before the path is moved from, an order
    // that the braced list guarantees.
    if (!path.empty()) named.push_back({FileLock::place_of(path), std::move(path), access});
  }
  std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) { return a.key() < b.key(); });
  for (size_t i = 0; i < named.size(); ++i) {
    if (i > 0 && named[i].key() == named[i - 1].key()) continue;
    // Suppose A is wanted for reading, B for writing and a second name of A for writing. Sorted by
    // key they stand as A, A, B: the first A is locked once, raised to kWrite by the loop below,
    // and the second is skipped.
    NoteAccess access = named[i].access;
    for (size_t j = i + 1; j < named.size() && named[j].key() == named[i].key(); ++j) {
      if (named[j].access == NoteAccess::kWrite) access = NoteAccess::kWrite;
    }
    locks_.push_back(std::make_unique<NoteLock>(named[i].path, access, named[i].place));
    // The caller gets all locks or none: if the third of three notes cannot be locked, the first
    // two are given back.
    if (!locks_.back()->held()) {
      held_ = false;
      // Released in the reverse order of taking.
      while (!locks_.empty()) locks_.pop_back();
      return;
    }
  }
}

bool anyNull(std::initializer_list<jstring> strings, const char* native) {
  for (jstring s : strings) {
    if (s == nullptr) {
      LOG(ERROR) << native << ": para is null";
      return true;
    }
  }
  return false;
}

// Stops at the first false from the callback or the first Java exception, which is left pending.
// Null elements are skipped unless nullsFail is set. Element references are freed in each turn, so
// the callback must not keep them, and long lists do not fill the local reference table.
bool forEachElement(JNIEnv* env, jobject list, const char* native, const std::function<bool(jint, jobject)>& each,
                    bool nullsFail) {
  if (list == nullptr) {
    LOG(ERROR) << native << ": list is null";
    return false;
  }
  if (!env->IsInstanceOf(list, g_jni_list_class)) {
    LOG(ERROR) << native << ": not a list";
    return false;
  }
  const jint n = env->CallIntMethod(list, g_jni_list_method_size);
  if (env->ExceptionCheck()) return false;
  for (jint i = 0; i < n; ++i) {
    jobject element = env->CallObjectMethod(list, g_jni_list_method_get, i);
    if (env->ExceptionCheck()) return false;
    if (element == nullptr) {
      if (!nullsFail) continue;
      LOG(ERROR) << native << ": list element " << i << " is null";
      return false;
    }
    const bool go = each(i, element);
    env->DeleteLocalRef(element);
    if (!go || env->ExceptionCheck()) return false;
  }
  return true;
}

// Values are appended to out, which is not cleared first. From [3, null, 5] it gets 3 and 5 when
// nulls are allowed; with nullsFail the call fails and the 3 already read remains.
bool readIntList(JNIEnv* env, jobject list, std::vector<int>& out, const char* native, bool nullsFail) {
  const auto each = [&](jint i, jobject element) {
    if (!env->IsInstanceOf(element, g_jni_integer_class)) {
      LOG(ERROR) << native << ": list element " << i << " is not an Integer";
      return false;
    }
    const jint value = env->CallIntMethod(element, g_jni_integer_method_intvalue);
    if (env->ExceptionCheck()) return false;
    out.push_back(value);
    return true;
  };
  return forEachElement(env, list, native, each, nullsFail);
}

bool readListRequest(JNIEnv* env, jstring jpath, jobject jpages, const char* native, std::string& path,
                     std::vector<int>* pages) {
  path = jstring2str(env, jpath);
  LOG(INFO) << "file_path:" << path;
  if (path.empty()) {
    LOG(ERROR) << "para is empty";
    return false;
  }
  return pages == nullptr || readIntList(env, jpages, *pages, native, true);
}

// Uses up the caller's local reference to element, even when adding fails, so the element must not
// be used afterwards. A null element counts as a failed allocation.
bool addToList(JNIEnv* env, jobject list, jobject element) {
  if (element == nullptr) return false;
  env->CallBooleanMethod(list, g_jni_list_method_add, element);
  env->DeleteLocalRef(element);
  return !env->ExceptionCheck();
}

bool addNumbers(JNIEnv* env, jobject list, const std::vector<int>& numbers) {
  for (int n : numbers) {
    jobject boxed = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, n);
    if (env->ExceptionCheck()) {
      if (boxed != nullptr) env->DeleteLocalRef(boxed);
      return false;
    }
    if (!addToList(env, list, boxed)) return false;
  }
  return true;
}

bool emptyPath(const std::string& path) {
  if (!path.empty()) return false;
  LOG(ERROR) << "para is empty";
  return true;
}

bool pathExists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// Equal spellings match even if no such file exists. Otherwise device and inode are compared, so
// symbolic and hard links to one file match, and a path that cannot be examined matches nothing
// else.
bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qvjni
