// What every native of PenniBrixNote shares: the Begin and End lines with the
// elapsed time, the guard that keeps C++ and Java exceptions from crossing
// back into the VM, the note context of the receiving Java object, and the
// pixel lock of a Java bitmap viewed as an RGBA image.
#pragma once

#include <android/bitmap.h>
#include <jni.h>

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_filelock.h"
#include "qv_javacaller/qv_javacaller.h"

class QvCommon;
class Filefeature;
class Pagefeature;
struct PagefeatureReadFlag;

// The exported name of a native method of com/example/libpennibrix/PenniBrixNote.
#define QV_NATIVE(name) Java_com_example_libpennibrix_PenniBrixNote_##name

namespace qvjni {

// How a native ends its log: "<name> End.////////// cost time:<ms>", the End
// line alone, or no line.
enum class EndLine { kWithTime, kPlain, kNone };

// The Begin line on construction and the End line when the native returns.
class NativeLog {
 public:
  explicit NativeLog(std::string name, bool beginLine = true, EndLine end = EndLine::kWithTime);
  ~NativeLog();
  NativeLog(const NativeLog&) = delete;
  NativeLog& operator=(const NativeLog&) = delete;

  // Drops the End line (the paths that the native ends without it).
  void noEnd() { end_ = EndLine::kNone; }
  double elapsedMs() { return timer_.duration(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  EndLine end_;
  QV_TIMER timer_;
};

// Logs what reached the guard; the first line names the native.
void logEscapedException(const char* native, const char* what);
// Clears a pending Java exception with a log line; whether there was one.
bool clearPendingException(JNIEnv* env, const char* native);

// Runs the body of a native: an exception (OpenCV's included) or a Java
// exception left pending turns into the failure result and a log line.
template <typename Result, typename Body>
Result guarded(JNIEnv* env, const char* native, Result failure, Body&& body) noexcept {
  Result result = failure;
  try {
    result = body();
  } catch (const cv::Exception& e) {
    logEscapedException(native, e.what());
    result = failure;
  } catch (const std::bad_alloc&) {
    logEscapedException(native, "out of memory");
    result = failure;
  } catch (const std::exception& e) {
    logEscapedException(native, e.what());
    result = failure;
  } catch (...) {
    logEscapedException(native, "unknown exception");
    result = failure;
  }
  if (clearPendingException(env, native)) {
    if constexpr (std::is_pointer_v<Result>) {
      // A Java result made before the exception is dropped with it.
      if (result != nullptr && result != failure && env != nullptr) env->DeleteLocalRef(result);
    }
    result = failure;
  }
  return result;
}

// The same for natives without a result.
template <typename Body>
void guardedVoid(JNIEnv* env, const char* native, Body&& body) noexcept {
  guarded(env, native, 0, [&] {
    body();
    return 0;
  });
}

// The note context of a PenniBrixNote (its long field "pointer"); null, with
// the error line "<native>: no note context", when the object is null or its
// context was freed.
QvCommon* noteContext(JNIEnv* env, jobject note, const char* native);

// Runs an instance native's body with the receiver's note context; a missing
// context ends the native with its failure result.
template <typename Result, typename Body>
Result withContext(JNIEnv* env, jobject note, const char* native, Result failure, Body&& body) noexcept {
  return guarded(env, native, failure, [&]() -> Result {
    QvCommon* common = noteContext(env, note, native);
    if (common == nullptr) return failure;
    return body(*common);
  });
}

template <typename Body>
void withContextVoid(JNIEnv* env, jobject note, const char* native, Body&& body) noexcept {
  withContext(env, note, native, 0, [&](QvCommon& common) {
    body(common);
    return 0;
  });
}

// A Java bitmap locked for one native and seen as an RGBA image. Pixels are
// written only into RGBA_8888 bitmaps whose rows hold width x 4 bytes (the
// stride is honoured when rows are padded); any other bitmap is refused at
// lock time.
class LockedBitmap {
 public:
  // Logs "BITMAP_PARSER received a null bitmap!" for a null bitmap.
  LockedBitmap(JNIEnv* env, jobject bitmap);
  LockedBitmap(const LockedBitmap&) = delete;
  LockedBitmap& operator=(const LockedBitmap&) = delete;

  // Locks the pixels. A refused lock logs `failText`; a bitmap that is not
  // RGBA_8888, has a stride that cannot hold its rows, or is too large for
  // an image logs why and then `failText`. False leaves nothing locked.
  bool lock(const char* failText = "bitmap_parser process failed");
  void unlock() { parser_.unlock(); }

  int width() const { return static_cast<int>(parser_.info.width); }
  int height() const { return static_cast<int>(parser_.info.height); }
  size_t stride() const { return parser_.info.stride; }
  uint32_t* pixels() const { return static_cast<uint32_t*>(parser_.pixels); }
  AndroidBitmapInfo& info() { return parser_.info; }
  // CV_8UC4 over the pixel memory, rows at the stride; writes reach the bitmap.
  cv::Mat view() const;
  bool sameSize(const cv::Mat& image) const { return image.cols == width() && image.rows == height(); }

 private:
  BITMAP_PARSER parser_;
};

// Page record selections of the rendering natives: every key but the
// strokes, and the orientation alone.
PagefeatureReadFlag pageWithoutStrokes();
PagefeatureReadFlag orientationOnly();
// The page record read with a selection; a failure logs `failText` and
// gives false.
bool readPage(const std::string& path, int page, PagefeatureReadFlag flags, Pagefeature& record,
              const char* failText = "load_pagefeature error");
// FILE_FEATURE and the page record in one opening of the file; a failure
// logs `failText` (at information level when `infoLevel`).
bool readFileAndPage(const std::string& path, int page, PagefeatureReadFlag flags, Filefeature& file,
                     Pagefeature& record, const char* failText = "load_fileindex_filefeature_pagefeature error",
                     bool infoLevel = false);

// Writes a BGRA page image (the bitmap's size) as RGBA into the locked
// bitmap. Another size logs the two sizes ("bitmapInfo.width:",
// `imageLabel` + "cols:" / "width:") and "bitmap does not match cimage" and
// writes nothing.
bool writePage(LockedBitmap& bitmap, const cv::Mat& bgra, const char* imageLabel = "page_mat.cols:");
// The same for an 8-bit gray layer image through a colour table.
bool writeGray(LockedBitmap& bitmap, const cv::Mat& gray, int table, const char* imageLabel = "cimage width:");

// {x = left, y = top, width = right - left, height = bottom - top} of an
// android.graphics.Rect into `out`; false (logged, `out` untouched) when a
// side does not fit an int.
bool rectFromJava(JNIEnv* env, jobject rect, cv::Rect& out);

// "[w x h from (x, y)]", the form of rectangles in log lines.
std::string rectText(const cv::Rect& r);

// Turns a page image a quarter turn counter-clockwise when it and the target
// lie in different orientations (a square one never turns).
void turnToOrientation(cv::Mat& image, int targetWidth, int targetHeight);
// Whether something exists at the path.
bool pathExists(const std::string& path);
// Whether two paths name one file: the same text, or the same existing file
// reached another way (a second slash, a link).
bool sameFile(const std::string& a, const std::string& b);
// True, after "para is empty", when the path from Java is empty.
bool emptyPath(const std::string& path);

// What a native does with the note file it locks: changes it (alone on the
// path) or only reads it (beside the other readers of the path).
enum class NoteAccess { kWrite, kRead };

// The FileLock of a native that changes a note file, or shared by the
// natives that read one: one lock per file, whatever the spelling of its
// path; taken at construction ("file_lock error" when refused), released
// when it goes. A reader waits for a writer of the same note in this process
// or another one (a defragmentation or an upgrade of another process
// included) and then reads the whole file. A writer asked for by the thread
// that already holds the note (a native called from a Java up-call of a
// writer of the same note) is refused at once.
class NoteLock {
 public:
  explicit NoteLock(const std::string& path, NoteAccess access = NoteAccess::kWrite);
  // With the path's place already resolved (FileLock::place_of).
  NoteLock(const std::string& path, NoteAccess access, const FileLock::Place& place);
  ~NoteLock();
  NoteLock(const NoteLock&) = delete;
  NoteLock& operator=(const NoteLock&) = delete;
  bool held() const { return held_; }

 private:
  std::unique_ptr<FileLock> lock_;
  bool held_ = false;
};

// The NoteLocks of a native that works on several notes at once, taken in
// the order of the files' keys (FileLock::Place::order: the file's device
// and inode, whatever name leads to it; the folder and name of a path with
// nothing there) so that two such natives never wait for each other in a
// circle; a note named twice, under one spelling or two or through a hard
// link, is locked once, for writing when either naming writes. Each path is
// resolved once. Empty paths
// are skipped. held() when all were taken; a refused one ("file_lock
// error") releases the others.
class NoteLocks {
 public:
  explicit NoteLocks(std::vector<std::pair<std::string, NoteAccess>> paths);
  NoteLocks(const NoteLocks&) = delete;
  NoteLocks& operator=(const NoteLocks&) = delete;
  bool held() const { return held_; }

 private:
  std::vector<std::unique_ptr<NoteLock>> locks_;
  bool held_ = true;
};

// Whether any of the Java strings is null; logs "<native>: para is null"
// when one is. Natives refuse null strings with their failure result.
bool anyNull(std::initializer_list<jstring> strings, const char* native);

// Calls `each(index, element)` for the non-null elements of a
// java.util.ArrayList, in order, deleting each element's local reference
// afterwards; `each` returns false to stop the walk with a failure. False,
// with "<native>: list is null" or "<native>: not a list", for a null list
// or another object, and when Java fails. With `nullsFail` a null element
// ends the walk with a failure ("<native>: list element <i> is null").
bool forEachElement(JNIEnv* env, jobject list, const char* native, const std::function<bool(jint, jobject)>& each,
                    bool nullsFail = false);

// The ints of a java.util.ArrayList of java.lang.Integer, in list order;
// null elements are skipped (with `nullsFail` they fail the read). False,
// with "<native>: list is null" or "<native>: not a list", for a null list
// or another object.
bool readIntList(JNIEnv* env, jobject list, std::vector<int>& out, const char* native, bool nullsFail = false);
// The note path of a list native ("file_path:" logged) and, when `pages` is
// given, its page list read whole. False for an empty path ("para is empty")
// or a page list that cannot be read.
bool readListRequest(JNIEnv* env, jstring jpath, jobject jpages, const char* native, std::string& path,
                     std::vector<int>* pages);
// Adds the element to the list and deletes its local reference; false when
// the element is null or Java failed.
bool addToList(JNIEnv* env, jobject list, jobject element);
// Adds an Integer (Integer.valueOf) per number, in order; false when Java failed.
bool addNumbers(JNIEnv* env, jobject list, const std::vector<int>& numbers);

// Whether the bitmap's information describes pixels a native may view as 4-byte
// RGBA rows: format RGBA_8888, both sides in 1..INT_MAX, and a stride of at
// least width x 4 that is a multiple of 4. `why` gets the refusal text.
bool isWritableRgba(const AndroidBitmapInfo& info, std::string* why);

}  // namespace qvjni
