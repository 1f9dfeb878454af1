// Natives of PenniBrixNote that move pages between note files: the page
// clipboard (copy or cut one page into a clipboard file, paste it as often as
// asked, tell what it holds) and the direct copies and moves of page lists.
// Clipboard files live in shared storage where anything may write: they are
// read only when they are sound note files of bounded size. The direct
// copies and moves hold the destination's lock exclusive and the source's
// shared (exclusive when its pages are cut).
#include <jni.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_jni.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_clipboard.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace qvjni {

namespace {
std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}
std::string& dirText() {
  static std::string dir = "/storage/emulated/0/.data/libSpecifyFile/";
  return dir;
}
}  // namespace

std::string specifyFileDir() {
  std::lock_guard<std::mutex> lock(dirMutex());
  return dirText();
}

void setSpecifyFileDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(dirMutex());
  dirText() = dir.empty() || dir.back() != '/' ? dir + "/" : dir;
}

std::string specifyFile(const char* name) { return specifyFileDir() + name; }

bool usableSpecifyFile(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    LOG(ERROR) << "specify file is not a regular file:" << path;
    return false;
  }
  if (st.st_size > kSpecifyFileLimit) {
    LOG(ERROR) << "specify file too large:" << st.st_size;
    return false;
  }
  if (!verify_file_useful(path, true)) {
    LOG(ERROR) << "specify file damaged:" << path;
    return false;
  }
  return true;
}

}  // namespace qvjni

namespace {

using qvjni::sameFile;

// A source and destination that are one file, by any spelling, are refused,
// before their locks are taken: a note is not copied or moved into itself.
bool refusedAsOneFile(const std::string& src, const std::string& dst) {
  if (src.empty() || dst.empty() || !sameFile(src, dst)) return false;
  LOG(ERROR) << "src_file_path is the same with dst_file_path";
  return true;
}

bool removeIfExists(const std::string& path, const char* failText) {
  if (!qvjni::pathExists(path)) return true;
  // Only a file is replaced: a folder, FIFO, socket or device stays.
  if (qv_is_regular_file(path) && qvremove(path.c_str())) return true;
  LOG(ERROR) << failText;
  return false;
}

// Renames with the error line "<label> rename error.errno:<n>,errmsg:<text>".
bool renameLogged(const std::string& from, const std::string& to, const char* label) {
  if (qvrename(from.c_str(), to.c_str())) return true;
  const int err = errno;
  LOG(ERROR) << label << " rename error.errno:" << err << ",errmsg:" << strerror(err);
  return false;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL QV_NATIVE(checkIfOperateSpecifyPageFileExists)(JNIEnv* env, jclass /*cls*/) {
  return qvjni::guarded(env, "checkIfOperateSpecifyPageFileExists", jint(0), [&]() -> jint {
    QV_TIMER timer;
    jint answer = 0;
    const std::pair<const char*, jint> order[] = {
        {qvjni::kCutUnused, 1}, {qvjni::kCopyUnused, 2}, {qvjni::kCutUsed, 3}, {qvjni::kCopyUsed, 4}};
    for (const auto& [name, code] : order) {
      if (qvjni::pathExists(qvjni::specifyFile(name))) {
        answer = code;
        break;
      }
    }
    LOG(INFO) << "checkIfOperateSpecifyPageFileExists.////////// cost time:" << timer.duration();
    return answer;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(operateSpecifyPage)(JNIEnv* env, jobject note, jstring jsrc, jint page,
                                                         jint operateType) {
  return qvjni::withContext(env, note, "operateSpecifyPage", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("operateSpecifyPage");
    const std::string src = jstring2str(env, jsrc);
    LOG(INFO) << "src_file_path :" << src << " page_num:" << page << " operate_type:" << operateType;
    if (qvjni::anyNull({jsrc}, "operateSpecifyPage")) return JNI_FALSE;
    qvjni::NoteLock lock(src);
    if (!lock.held()) return JNI_FALSE;
    const std::string temp = qvjni::specifyFile(qvjni::kTempSpecify);
    if (!removeIfExists(temp, "remove TEMP_SPECIFY_PAGE_USED failed")) return JNI_FALSE;
    if (sameFile(src, temp)) {
      LOG(ERROR) << "src_file_path is the same with tmp_file_path";
      return JNI_FALSE;
    }
    const bool cut = operateType == 1;
    const std::string target = qvjni::specifyFile(cut ? qvjni::kCutUnused : qvjni::kCopyUnused);
    if (page < 1) {
      LOG(ERROR) << "page_num error";
      return JNI_FALSE;
    }
    if (QvfileAdd().copy_pages_cross_file(src, {page}, temp, 1, false, "") != 0) {
      LOG(ERROR) << "copy_pages_cross_file error";
      return JNI_FALSE;
    }
    const std::pair<const char*, const char*> old[] = {
        {qvjni::kCopyUnused, "remove COPY_SPECIFY_PAGE_UNUSED failed"},
        {qvjni::kCutUnused, "remove CUT_SPECIFY_PAGE_UNUSED failed"},
        {qvjni::kCopyUsed, "remove COPY_SPECIFY_PAGE_USED failed"},
        {qvjni::kCutUsed, "remove CUT_SPECIFY_PAGE_USED failed"}};
    for (const auto& [name, failText] : old) {
      if (!removeIfExists(qvjni::specifyFile(name), failText)) return JNI_FALSE;
    }
    if (!renameLogged(temp, target, "specifyFile")) return JNI_FALSE;
    if (!cut) return JNI_TRUE;
    if (QvfileChange().remove_pages_of_note(&common, src, {page}) != 0) {
      LOG(ERROR) << "remove_pages_of_note error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(pasteSpecifyPage)(JNIEnv* env, jclass /*cls*/, jstring jdst, jint dstPage) {
  return qvjni::guarded(env, "pasteSpecifyPage", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("pasteSpecifyPage");
    const std::string dst = jstring2str(env, jdst);
    LOG(INFO) << "dst_path :" << dst << " dst_page_num:" << dstPage;
    if (qvjni::anyNull({jdst}, "pasteSpecifyPage")) return JNI_FALSE;
    qvjni::NoteLock lock(dst);
    if (!lock.held()) return JNI_FALSE;
    if (!qvjni::pathExists(dst)) {
      LOG(ERROR) << "dst_path not exist";
      return JNI_FALSE;
    }
    if (dstPage < 1) {
      LOG(ERROR) << "dst_page_num error";
      return JNI_FALSE;
    }
    struct Candidate {
      const char* name;
      bool renew;
      const char* usedName;  // null: the file keeps its name
      const char* sameText;
    };
    const Candidate candidates[] = {
        {qvjni::kCopyUnused, true, qvjni::kCopyUsed, "wrong dst_path, same with COPY_SPECIFY_PAGE_UNUSED"},
        {qvjni::kCutUnused, false, qvjni::kCutUsed, "wrong dst_path, same with CUT_SPECIFY_PAGE_UNUSED"},
        {qvjni::kCopyUsed, true, nullptr, "wrong dst_path, same with COPY_SPECIFY_PAGE_USED"},
        {qvjni::kCutUsed, true, nullptr, "wrong dst_path, same with CUT_SPECIFY_PAGE_USED"}};
    const Candidate* taken = nullptr;
    std::string clip;
    for (const Candidate& c : candidates) {
      clip = qvjni::specifyFile(c.name);
      if (sameFile(dst, clip)) {
        LOG(ERROR) << c.sameText;
        return JNI_FALSE;
      }
      if (qvjni::pathExists(clip)) {
        taken = &c;
        break;
      }
    }
    if (taken == nullptr) {
      LOG(ERROR) << "operate file not exist. not support paste";
      return JNI_FALSE;
    }
    if (!qvjni::usableSpecifyFile(clip)) return JNI_FALSE;
    if (QvfileAdd().copy_pages_cross_file(clip, {1}, dst, dstPage, taken->renew, "") != 0) {
      LOG(ERROR) << "copy_pages_cross_file error";
      return JNI_FALSE;
    }
    if (taken->usedName != nullptr && !renameLogged(clip, qvjni::specifyFile(taken->usedName), "specify_file")) {
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(operateNotePagesCrossFile)(JNIEnv* env, jobject note, jstring jsrc,
                                                                jobject jpages, jstring jdst, jint dstPage,
                                                                jint operateType) {
  return qvjni::withContext(
      env, note, "operateNotePagesCrossFile", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
        qvjni::NativeLog log("operateNotePagesCrossFile");
        const std::string src = jstring2str(env, jsrc);
        const std::string dst = jstring2str(env, jdst);
        LOG(INFO) << "src_file_path:" << src << " dst_file_path:" << dst << " dst_page:" << dstPage
                  << " operate_type:" << operateType;
        if (qvjni::anyNull({jsrc, jdst}, "operateNotePagesCrossFile")) return JNI_FALSE;
        if (refusedAsOneFile(src, dst)) return JNI_FALSE;
        const bool cut = operateType == 1;
        // The destination is appended to; the source is read, and changed
        // too when its pages are cut.
        qvjni::NoteLocks locks({{src, cut ? qvjni::NoteAccess::kWrite : qvjni::NoteAccess::kRead},
                                {dst, qvjni::NoteAccess::kWrite}});
        if (!locks.held()) return JNI_FALSE;
        std::vector<int> pages;
        if (!qvjni::readIntList(env, jpages, pages, "operateNotePagesCrossFile", true)) return JNI_FALSE;
        if (src.empty()) {
          LOG(ERROR) << "src_file_path is empty";
          return JNI_FALSE;
        }
        if (dst.empty()) {
          LOG(ERROR) << "dst_file_path is empty";
          return JNI_FALSE;
        }
        if (refusedAsOneFile(src, dst)) return JNI_FALSE;
        if (QvfileAdd().copy_pages_cross_file(src, pages, dst, dstPage, !cut, "") != 0) {
          LOG(ERROR) << "copy_pages_cross_file error";
          return JNI_FALSE;
        }
        if (cut && QvfileChange().remove_pages_of_note(&common, src, pages) != 0) {
          LOG(ERROR) << "remove_pages_of_note error";
          return JNI_FALSE;
        }
        return JNI_TRUE;
      });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(copyNotePagesBitmapCrossFile)(JNIEnv* env, jclass /*cls*/, jstring jsrc,
                                                                   jobject jpages, jstring jdst) {
  return qvjni::guarded(env, "copyNotePagesBitmapCrossFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("copyNotePagesBitmapCrossFile");
    const std::string src = jstring2str(env, jsrc);
    const std::string dst = jstring2str(env, jdst);
    LOG(INFO) << "src_file_path:" << src << " dst_file_path:" << dst;
    if (qvjni::anyNull({jsrc, jdst}, "copyNotePagesBitmapCrossFile")) return JNI_FALSE;
    // The destination is replaced: it must not be the source itself.
    if (refusedAsOneFile(src, dst)) return JNI_FALSE;
    // Replaced under its own lock, so that no reader or writer of it meets
    // it removed or half made; the source is only read.
    qvjni::NoteLocks locks({{src, qvjni::NoteAccess::kRead}, {dst, qvjni::NoteAccess::kWrite}});
    if (!locks.held()) return JNI_FALSE;
    // The file replaced goes only for a source that is a file at all.
    if (!src.empty() && !qv_is_regular_file(src)) {
      LOG(ERROR) << "copy_note_pages_bitmap_cross_file error";
      return JNI_FALSE;
    }
    if (!removeIfExists(dst, "remove dst_file_path failed")) return JNI_FALSE;
    std::vector<int> pages;
    if (!qvjni::readIntList(env, jpages, pages, "copyNotePagesBitmapCrossFile", true)) return JNI_FALSE;
    if (dst.empty()) {
      LOG(ERROR) << "dst_file_path is empty";
      return JNI_FALSE;
    }
    if (QvfileAdd().copy_note_pages_bitmap_cross_file(src, pages, dst, 1, false) != 0) {
      LOG(ERROR) << "copy_note_pages_bitmap_cross_file error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
