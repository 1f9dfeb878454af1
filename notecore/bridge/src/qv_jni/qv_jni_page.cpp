// Natives of PenniBrixNote for the pages and layers of notes: insert pages
// (one, or many with a stop), add, remove and merge layers, remove, move and
// duplicate pages, read and write a page's layer description, the last
// operated page and the dirty counter, count pages, test pages and layers for
// visible strokes, and renumber the quick-access list after a page move.
// The writers hold the note path's FileLock for the whole call, the readers
// of a note hold it shared.
#include <jni.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_clipboard.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// The match is exact and case-sensitive, so "layer1" or an empty text is refused. removeLayer
// relies on this gate to keep other names away from the file and the loaded strokes.
bool isLayerName(const std::string& name) {
  return name == "MAINLAYER" || name == "LAYER1" || name == "LAYER2" || name == "LAYER3" || name == "BGLAYER";
}

// The stored layer description as Java sees it: every '#' back to ':'.
std::string javaLayerinfo(std::string text) {
  // The parameter is taken by value, so the swap changes only this copy and the caller's text
  // keeps its '#'.
  std::replace(text.begin(), text.end(), '#', ':');
  return text;
}

// createPageForNote and createNotePageWithoutClearCache.
jboolean createNotePage(JNIEnv* env, jobject note, const char* native, jstring jpath, jint page, jint stylePage,
                        jint orientation, bool clearCache) {
  // JNI_FALSE is a plain integer macro. The cast here and the explicit return type on the lambda
  // keep both at jboolean; without the return type the lambda would be deduced to return int.
  return qvjni::withContext(env, note, native, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log(native);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "path:" << path << " page:" << page << " style_specified_page:" << stylePage
              << " orientation:" << orientation;
    if (qvjni::anyNull({jpath}, native)) return JNI_FALSE;
    // The lock is a local of the lambda, so it spans the file work below and ends at whichever
    // return is taken. It is declared after the log object and therefore destroyed before it.
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Zero is the only success. Each other code is logged and reaches Java as JNI_FALSE, so the
    // caller cannot tell the reasons apart.
    if (QvfileAdd().create_note_page(&common, path, page, stylePage, orientation, clearCache) != 0) {
      LOG(ERROR) << "create_note_page error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// Bytes of a layer image's pixel buffer (packed images: a bit per pixel).
size_t imageBytes(const CIMAGE* image) {
  // Zero stands for "nothing to compare". The sizes are tested before the casts below because a
  // negative width turned into size_t would become a huge count.
  if (image == nullptr || image->p == nullptr || image->width <= 0 || image->height <= 0) return 0;
  const size_t pixels = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  // Depth 0 means packed, so 1000 by 800 pixels take 100000 bytes; with depth 3 the same size
  // takes 2400000. The division rounds down: 10 by 10 packed pixels count as 12 bytes.
  return image->depth == 0 ? pixels / 8 : pixels * image->depth;
}

// Whether a light-gray (202) or dark-gray (158) marker pixel of the source
// would lie on a darker pixel of the destination.
bool markerWouldSpoil(const CIMAGE* source, const CIMAGE* target) {
  // The smaller size bounds the loop, so the index stays inside both buffers. When either image is
  // null or has no pixels the count is 0, the loop body never touches the pointers and the answer
  // is false.
  const size_t n = std::min(imageBytes(source), imageBytes(target));
  for (size_t i = 0; i < n; ++i) {
    const unsigned char s = source->p[i];
    const unsigned char d = target->p[i];
    // Lower values are darker, and each limit leaves one step of tolerance. A 202 over 201 passes
    // while 202 over 200 spoils; 158 over 157 passes while 158 over 156 spoils. Light gray over
    // dark gray (202 over 158) spoils, the reverse (158 over 202) does not. Source pixels with
    // other values are ignored.
    if ((s == 202 && d < 201) || (s == 158 && d < 157)) return true;
  }
  return false;
}

// One element of the quick-access list as a number; false (logged) when
// characters follow it or it leaves the int range. An empty text is 0.
bool quickAccessNumber(const std::string& text, int& out) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make the range test below refuse a good number.
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  // strtoll stops at the first character it cannot use. For "12a" end points at "a" and the text
  // is refused; for an empty text end stays at the terminator, so it passes with value 0. Leading
  // blanks are skipped by strtoll, trailing ones are refused.
  if (*end != '\0') {
    // Streaming end prints the rest of the text from the first bad character, not a numeric
    // offset.
    LOG(ERROR) << "Conversion error: invalid characters found in '" << text << "' after position: " << end;
    return false;
  }
  // Two limits are checked: ERANGE covers what does not fit long long, the comparisons what fits
  // long long but not int, such as 2147483648. Only after both is the cast below lossless.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    LOG(ERROR) << "Conversion error: out of range: '" << text << "'";
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

// A page number of the quick-access list after a move of src to dst.
int movedPage(int e, int src, int dst) {
  // The page moves toward the front, so the pages from dst up to src - 1 each make room by going
  // up one. With src 5 and dst 2: 5 becomes 2, 2 becomes 3, 3 becomes 4, 4 becomes 5, while 1 and
  // 6 stay.
  if (dst < src) {
    if (e < dst || e > src) {
      LOG(INFO) << "nothing to do";
      return e;
    }
    if (e == src) {
      LOG(INFO) << "equal";
      return dst;
    }
    return e + 1;
  }
  // The page moves toward the back, so the pages from src + 1 to dst close the gap by going down
  // one. With src 2 and dst 5: 2 becomes 5, 3 becomes 2, 4 becomes 3, 5 becomes 4. Equal src and
  // dst would also land here and leave every number as it is.
  if (e > dst || e < src) {
    LOG(INFO) << "nothing to do";
    return e;
  }
  if (e == src) {
    LOG(INFO) << "equal";
    return dst;
  }
  return e - 1;
}

}  // namespace

extern "C" {

// Differs from createNotePageWithoutClearCache only in the name used for logging and in the last
// argument, so a change to the shared steps belongs in createNotePage.
JNIEXPORT jboolean JNICALL QV_NATIVE(createPageForNote)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                        jint stylePage, jint orientation) {
  return createNotePage(env, note, "createPageForNote", jpath, page, stylePage, orientation, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(createNotePageWithoutClearCache)(JNIEnv* env, jobject note, jstring jpath,
                                                                      jint page, jint stylePage, jint orientation) {
  return createNotePage(env, note, "createNotePageWithoutClearCache", jpath, page, stylePage, orientation, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(createLayerForNote)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                         jstring jlayer) {
  return qvjni::withContext(env, note, "createLayerForNote", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("createLayerForNote");
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " layer:" << layer;
    if (qvjni::anyNull({jpath, jlayer}, "createLayerForNote")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (QvfileAdd().create_note_page_layer(&common, path, page, layer) != 0) {
      LOG(ERROR) << "create_note_page_layer error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeLayer)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                  jstring jlayer) {
  return qvjni::withContext(env, note, "removeLayer", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("removeLayer");
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, jlayer);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " layer_string:" << layer;
    if (qvjni::anyNull({jpath, jlayer}, "removeLayer")) return JNI_FALSE;
    // The number is worked out before the name is checked, but it is used only in the stroke loop,
    // which is reached after isLayerName has accepted the name.
    const int number = convert_layer(layer);
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Asked while the lock is held and before the file or the loaded strokes are touched, so a
    // refusal leaves both as they were.
    if (common.page_write_refused("removeLayer")) return JNI_FALSE;
    if (!isLayerName(layer)) {
      LOG(ERROR) << "Layer error";
      return JNI_FALSE;
    }
    if (QvfileChange().remove_layer_of_page(&common, path, page, layer) != 0) {
      LOG(ERROR) << "remove_layer_of_page error";
      return JNI_FALSE;
    }
    // The loaded strokes follow the file only once the removal there has succeeded; on an error
    // they keep their status. Strokes are marked with -99 instead of being erased, so PAGETRAILS
    // keeps its size and the positions of its elements.
    for (TrailContainer& trail : common.PAGETRAILS) {
      if (trail.layer == number) trail.m_trailStatus = -99;
    }
    // One removal counts as one step, however many strokes were marked, even none.
    common.UNSAVED_STEPS += 1;
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removePage)(JNIEnv* env, jobject note, jstring jpath, jint page) {
  return qvjni::withContext(env, note, "removePage", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("removePage");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    if (qvjni::anyNull({jpath}, "removePage")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (QvfileChange().remove_page_of_note(&common, path, page) != 0) {
      LOG(ERROR) << "remove_page_of_note error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removePages)(JNIEnv* env, jobject note, jstring jpath, jobject jpages) {
  return qvjni::withContext(env, note, "removePages", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("removePages");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (qvjni::anyNull({jpath}, "removePages")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    std::vector<int> pages;
    // The whole list is read before anything is removed, and the pages then go to
    // remove_pages_of_note in a single call. A list that cannot be read ends the call with the
    // note unchanged.
    if (!qvjni::readIntList(env, jpages, pages, "removePages", true)) return JNI_FALSE;
    if (QvfileChange().remove_pages_of_note(&common, path, pages) != 0) {
      LOG(ERROR) << "remove_pages_of_note error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// The result 1 is also the fallback for an empty path or a lock that was not obtained, so Java
// cannot tell these from a note last operated on page 1.
JNIEXPORT jint JNICALL QV_NATIVE(fetchFinalOperatePage)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFinalOperatePage", jint(1), [&]() -> jint {
    qvjni::NativeLog log("fetchFinalOperatePage");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return 1;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 1;
    const int page = QvfileLoad().get_final_operate_pagenum(path);
    LOG(INFO) << "Finaly operate page:" << page;
    return page;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(fetchFileDirtyPages)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFileDirtyPages", jint(0), [&]() -> jint {
    qvjni::NativeLog log("get_file_dirtypages");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return 0;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    const int count = QvfileLoad().get_file_dirtypages(path);
    LOG(INFO) << "num_of_dirtypages:" << count;
    return count;
  });
}

// The counter is not set to zero but brought back to the value stored in the note file. The file
// is only read, which is why the read lock is enough although DIRTY_DATA in memory changes.
JNIEXPORT void JNICALL QV_NATIVE(resetFileDirtyPages)(JNIEnv* env, jobject note, jstring jpath) {
  qvjni::withContextVoid(env, note, "resetFileDirtyPages", [&](QvCommon& common) {
    qvjni::NativeLog log("resetFileDirtyPages");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return;
    const int count = QvfileLoad().get_file_dirtypages(path);
    // The clamp comes before the cast because a negative result such as -1 would turn into
    // 4294967295 in the unsigned counter.
    common.DIRTY_DATA.count = count > 0 ? static_cast<uint32_t>(count) : 0;
    LOG(INFO) << "dirtyPages:" << common.DIRTY_DATA.count;
  });
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchPageLayerinfo)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "fetchPageLayerinfo", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("get_page_layerinfo");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "path:" << path << " page:" << page;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return nullptr;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    // Page numbers below 1 are answered with "none" without opening the note. Java thus gets a
    // text here, while an empty path or a missing lock gives null.
    const std::string text = page < 1 ? std::string("none") : QvfileLoad().get_page_layerinfo(path, page);
    LOG(INFO) << "layer_info_string:" << text;
    return str2jstring(env, javaLayerinfo(text));
  });
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchSpecifyFileLayerinfo)(JNIEnv* env, jclass /*cls*/) {
  return qvjni::guarded(env, "fetchSpecifyFileLayerinfo", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("fetchSpecifyFileLayerinfo");
    std::string text = "none";
    // The order of the names is the priority: the copy files come before the cut files, and within
    // each pair the unused one comes first.
    for (const char* name : {qvjni::kCopyUnused, qvjni::kCopyUsed, qvjni::kCutUnused, qvjni::kCutUsed}) {
      const std::string clip = qvjni::specifyFile(name);
      if (!qvjni::pathExists(clip)) continue;
      if (qvjni::usableSpecifyFile(clip)) text = QvfileLoad().get_page_layerinfo(clip, 1);
      // The break stands outside the usability test, so the first file that exists decides. If it
      // is not usable the result stays "none" and the later names are not tried.
      break;
    }
    LOG(INFO) << "layer_info_string:" << text;
    return str2jstring(env, javaLayerinfo(text));
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setPageLayerinfo)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                       jstring jinfo) {
  return qvjni::guarded(env, "setPageLayerinfo", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("set_page_layerinfo");
    const std::string path = jstring2str(env, jpath);
    const std::string info = jstring2str(env, jinfo);
    LOG(INFO) << "path:" << path << " page:" << page << " layerinfo:" << info;
    if (qvjni::anyNull({jpath, jinfo}, "setPageLayerinfo")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held() || qvjni::emptyPath(path)) return JNI_FALSE;
    // This call reports success as true, unlike the neighbours that return 0 for success, so the
    // test is inverted. The text is passed on as Java gave it, with no swap of ':' and '#' in this
    // native.
    if (!QvfileChange().set_page_layerinfo(path, page, info)) {
      LOG(ERROR) << "set_page_layerinfo error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setPageLayerinfoandseq)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                             jstring jinfo, jstring jseq) {
  return qvjni::guarded(env, "setPageLayerinfoandseq", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("set_page_layerinfo_layerseq");
    const std::string path = jstring2str(env, jpath);
    std::string info = jstring2str(env, jinfo);
    std::string seq = jstring2str(env, jseq);
    LOG(INFO) << "note_path:" << path << " page:" << page << " layerinfo:" << info << " layerseq:" << seq;
    if (qvjni::anyNull({jpath, jinfo, jseq}, "setPageLayerinfoandseq")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Empty texts are accepted and stored as fixed words: "none" is the same word
    // fetchPageLayerinfo gives for a page below 1, and "nolayer" stands for an empty sequence.
    // Null references were already refused above.
    if (info.empty()) info = "none";
    if (seq.empty()) seq = "nolayer";
    if (qvjni::emptyPath(path)) return JNI_FALSE;
    // Only -1 counts as failure here; any other result is reported as success.
    return QvfileChange().set_page_layerinfo_layerseq(path, page, info, seq) == -1 ? JNI_FALSE : JNI_TRUE;
  });
}

// Failures before the load give -1 rather than 0, so they stay distinct from a count of zero
// pages.
JNIEXPORT jint JNICALL QV_NATIVE(fetchTotalPageNumOfNote)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchTotalPageNumOfNote", jint(-1), [&]() -> jint {
    qvjni::NativeLog log("get_file_pages_num");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return -1;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    const int total = QvfileLoad().get_file_pages_num(path);
    LOG(INFO) << "Total Page:" << total;
    return total;
  });
}

// Only the note is changed here. The quick-access list is not touched; moveQuickAccess renumbers
// it separately and has to be given the same src and dst.
JNIEXPORT jboolean JNICALL QV_NATIVE(movePage)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint src, jint dst) {
  return qvjni::guarded(env, "movePage", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("move_page");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "path:" << path << " src_page_num:" << src << " dst_page_num:" << dst;
    if (qvjni::anyNull({jpath}, "movePage")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held() || qvjni::emptyPath(path)) return JNI_FALSE;
    if (QvfileChange().move_page(path, src, dst) != 0) {
      LOG(INFO) << "move_page error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// Works purely on the list it is handed: no note is opened, so no lock is taken. The input list is
// left alone and a new list of strings is returned.
JNIEXPORT jobject JNICALL QV_NATIVE(moveQuickAccess)(JNIEnv* env, jclass /*cls*/, jint src, jint dst,
                                                     jobject jlist) {
  return qvjni::guarded(env, "moveQuickAccess", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("moveQuickAccess", true, qvjni::EndLine::kNone);
    std::vector<std::string> texts;
    const bool read = qvjni::forEachElement(
        env, jlist, "moveQuickAccess",
        [&](jint i, jobject element) {
          // The type test is what makes the cast to jstring below valid, since the list can hold
          // objects of other classes.
          if (!env->IsInstanceOf(element, g_jni_string_class)) {
            LOG(ERROR) << "moveQuickAccess: list element " << i << " is not a String";
            return false;
          }
          texts.push_back(jstring2str(env, static_cast<jstring>(element)));
          return true;
        },
        true);
    if (!read) return nullptr;
    LOG(INFO) << "list size:" << texts.size();
    // An empty input list gives null, not an empty list.
    if (texts.empty()) {
      LOG(ERROR) << "list size is 0";
      return nullptr;
    }
    std::vector<int> numbers;
    for (const std::string& text : texts) {
      LOG(INFO) << "element_string:" << text;
      int number = 0;
      // A text that is no number is logged and dropped, and the rest goes on: "3", "x", "7" gives
      // 3 and 7. The result can therefore be shorter than the input, or empty when no text could
      // be read.
      if (quickAccessNumber(text, number)) numbers.push_back(number);
    }
    for (int number : numbers) LOG(INFO) << "int_element:" << number;
    LOG(INFO) << "src_page_num:" << src << " dst_page_num:" << dst;
    // Even without a move the list is rebuilt from the numbers, so "07" comes back as "7" and
    // unreadable entries are gone.
    if (src == dst) {
      LOG(INFO) << "list return directy";
    } else {
      LOG(INFO) << (dst < src ? "move forward" : "move back");
      // Each number is mapped on its own and keeps its place in the list; nothing is sorted. With
      // src 5 and dst 2, the list 2, 5, 9 becomes 3, 2, 9.
      for (int& number : numbers) number = movedPage(number, src, dst);
    }
    jobject list = env->NewObject(g_jni_list_class, g_jni_list_method_init);
    if (list == nullptr) return nullptr;
    for (size_t i = 0; i < numbers.size(); ++i) {
      LOG(INFO) << "vecQuickAccess_" << i << "_value:" << numbers[i];
      // If an element cannot be added, the partly filled list is released and null is returned, so
      // Java does not get a list with entries missing at the end.
      if (!qvjni::addToList(env, list, str2jstring(env, std::to_string(numbers[i])))) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    // Written by hand because the log object was built with EndLine::kNone; the early returns
    // above do not reach this line.
    LOG(INFO) << "moveQuickAccess End.//////////";
    return list;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(copyNotePage)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint src, jint dst) {
  return qvjni::guarded(env, "copyNotePage", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("copy_note_page");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "s_note_path:" << path << " i_src_page_num:" << src << " i_dst_page_num:" << dst;
    if (qvjni::anyNull({jpath}, "copyNotePage")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (QvfileAdd().copy_note_page(path, src, dst) != 0) {
      LOG(ERROR) << "copy_note_page error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setFinalOperPage)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "setFinalOperPage", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("set_final_operate_page");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    if (qvjni::anyNull({jpath}, "setFinalOperPage")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // As in setPageLayerinfoandseq, -1 is the only failure value.
    return QvfileChange().set_final_operate_page(path, page) == -1 ? JNI_FALSE : JNI_TRUE;
  });
}

// JNI_TRUE is the only firm answer. JNI_FALSE means the page has strokes, but also that the path
// was empty or the lock was not obtained, so it must not be read as proof of content.
JNIEXPORT jboolean JNICALL QV_NATIVE(checkNotePageEmpty)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "checkNotePageEmpty", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("checkNotePageEmpty", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page_num:" << page;
    if (qvjni::emptyPath(path)) {
      log.noEnd();
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (QvfileLoad().check_page_trails_empty(path, page)) return JNI_TRUE;
    LOG(INFO) << "notePageData is not empty";
    log.noEnd();
    return JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(checkNotePageLayerEmpty)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                              jstring jlayer, jboolean logOn) {
  return qvjni::guarded(env, "checkNotePageLayerEmpty", jboolean(JNI_FALSE), [&]() -> jboolean {
    // The flag controls only the lines logged in this function; the check and its result do not
    // depend on it. That is also why no NativeLog object is created here.
    const bool logging = logOn == JNI_TRUE;
    if (logging) LOG(INFO) << "check_layer_trails_empty Begin.//////////";
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, jlayer);
    if (logging) LOG(INFO) << "note_path:" << path << " page_num:" << page << " layer_name:" << layer;
    // The layer name goes through the same emptiness test as the path, and both are tested before
    // the lock is requested. As with checkNotePageEmpty, these early exits look the same to Java
    // as a layer with strokes.
    if (qvjni::emptyPath(path) || qvjni::emptyPath(layer)) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (QvfileLoad().check_layer_trails_empty(path, page, layer)) {
      if (logging) {
        LOG(INFO) << "notePageData is empty";
        LOG(INFO) << "check_layer_trails_empty End.//////////";
      }
      return JNI_TRUE;
    }
    if (logging) LOG(INFO) << "notePageData is not empty";
    return JNI_FALSE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(createMutiPagesForNote)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                         jint count, jint stylePage, jint orientation) {
  return qvjni::withContext(env, note, "createMutiPagesForNote", jint(-1), [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("createMutiPagesForNote");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page:" << page << " style_specified_page:" << stylePage
              << " page_orientation:" << orientation;
    if (qvjni::anyNull({jpath}, "createMutiPagesForNote")) return -1;
    // A stop left over from an earlier run must not end this one, so the flag is cleared first.
    // Clearing it before the lock is requested matters: a stop that arrives while the lock is
    // being obtained is kept, whereas clearing it afterwards would wipe it out.
    common.STOP_MULTI_PAGES = false;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return -1;
    const int code = QvfileAdd().create_note_muti_pages(&common, path, page, count, stylePage, orientation);
    if (code == 0) return 0;
    // Code 52 is a stop by the user, not an error, so Java gets 1 for it, 0 for a complete run and
    // -1 for failures.
    if (code == 52) {
      LOG(INFO) << "user cancel";
      return 1;
    }
    LOG(ERROR) << "create_note_muti_pages error";
    return -1;
  });
}

// Takes no NoteLock on purpose of its task: createMutiPagesForNote holds the note's lock until it
// returns, so waiting for that lock here would let the stop through only after the run was over.
// The two natives meet only in STOP_MULTI_PAGES.
JNIEXPORT void JNICALL QV_NATIVE(stopCreateMutiPagesForNote)(JNIEnv* env, jobject note) {
  qvjni::withContextVoid(env, note, "stopCreateMutiPagesForNote", [&](QvCommon& common) {
    common.STOP_MULTI_PAGES = true;
    LOG(INFO) << "stopCreateMutiPagesForNote suc.//////////";
  });
}

// Java gets 0 when the layers were merged, 1 when the merge was declined because marker strokes
// would spoil darker pixels, and -1 for every failure handled here.
JNIEXPORT jint JNICALL QV_NATIVE(mergeLayers)(JNIEnv* env, jobject note, jstring jpath, jint page, jstring jsrc,
                                              jstring jdst, jstring jinfo, jstring jseq) {
  return qvjni::withContext(env, note, "mergeLayers", jint(-1), [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("merge_layers");
    const std::string path = jstring2str(env, jpath);
    const std::string src = jstring2str(env, jsrc);
    const std::string dst = jstring2str(env, jdst);
    const std::string info = jstring2str(env, jinfo);
    const std::string seq = jstring2str(env, jseq);
    LOG(INFO) << "file_path:" << path << " page_num:" << page << " src_layer_name:" << src
              << " dst_layer_name:" << dst << " layer_info:" << info << " layer_seq:" << seq;
    if (qvjni::anyNull({jpath, jsrc, jdst, jinfo, jseq}, "mergeLayers")) return -1;
    const int srcNumber = convert_layer(src);
    const int dstNumber = convert_layer(dst);
    qvjni::NoteLock lock(path);
    if (!lock.held()) return -1;
    if (common.page_write_refused("mergeLayers")) return -1;
    // Collects which of the two layers hold strokes of pen type 5 or 11. The find keeps each layer
    // in the list once, so ten such strokes on the source alone still give size 1.
    std::vector<int> markerLayers;
    for (const TrailContainer& trail : common.PAGETRAILS) {
      if ((trail.layer == srcNumber || trail.layer == dstNumber) && (trail.penType == 5 || trail.penType == 11) &&
          std::find(markerLayers.begin(), markerLayers.end(), trail.layer) == markerLayers.end()) {
        markerLayers.push_back(trail.layer);
      }
    }
    // Size 2 means both layers hold such strokes, and only then are the pixels compared. With them
    // on one layer, or with src and dst naming the same layer, the merge goes ahead without the
    // test.
    if (markerLayers.size() == 2) {
      const CIMAGE* source = common.determine_cimage(src, MACHINETYPE, common.ROTATION_TYPE);
      const CIMAGE* target = common.determine_cimage(dst, MACHINETYPE, common.ROTATION_TYPE);
      // Returns before merge_layers runs, so a declined merge changes neither the file nor
      // UNSAVED_STEPS. An image that is null or empty counts as not spoiling, and the merge
      // continues.
      if (markerWouldSpoil(source, target)) return 1;
    }
    if (QvfileChange().merge_layers(&common, path, page, src, dst, info, seq) != 0) {
      LOG(ERROR) << "merge_layers error";
      return -1;
    }
    // Reached only after a successful merge, which counts as one step just as a removed layer
    // does.
    common.UNSAVED_STEPS += 1;
    return 0;
  });
}

}  // extern "C"
