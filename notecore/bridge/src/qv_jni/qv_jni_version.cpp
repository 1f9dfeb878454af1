// Natives of PenniBrixNote that decide what to do with a file before it is
// opened and keep file-level facts: the version checks, the upgrades, crash
// recovery, the application version and creating machine recorded in
// FILE_FEATURE, the soundness check and the modification time. The writers
// hold the path's FileLock for the whole operation; crash recovery takes it
// itself. The checks and queries hold it shared, so that a file being saved
// or defragmented is waited for rather than judged damaged.
#include <jni.h>
#include <sys/time.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// An end line of its own text followed by the elapsed milliseconds.
class TimedEnd {
 public:
  // The pointer is kept, not the text, so the argument must outlive the object; the callers here
  // pass string literals.
  explicit TimedEnd(const char* text) : text_(text) {}
  // The line is written on scope exit, so an early return inside the timed scope is logged with
  // its time as well.
  ~TimedEnd() { LOG(INFO) << text_ << timer_.duration(); }
  TimedEnd(const TimedEnd&) = delete;
  TimedEnd& operator=(const TimedEnd&) = delete;

 private:
  const char* text_;
  QV_TIMER timer_;
};

// The character is taken as unsigned char because std::tolower is undefined for a negative value,
// which a plain char holding a byte above 127 can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// updateCheck and updateCheckForLauncher: the check's code as Java's answer.
jint updateVerdict(JNIEnv* env, jstring jpath, bool launcher) {
  // Answers: check code 0 gives 0 (nothing to do), 49 gives 1 (upgrade), 50 gives -2 (the
  // application is too old for the file). Code 53 gives 0 for the launcher and -1 otherwise. Other
  // codes, an empty path and a lock that is not held give -1, so -1 does not by itself mean a
  // strange version.
  const char* native = launcher ? "updateCheckForLauncher" : "updateCheck";
  return qvjni::guarded(env, native, jint(-1), [&]() -> jint {
    if (!launcher) LOG(INFO) << "updateCheck Begin.//////////";
    // Declared ahead of the path and lock tests so that their early returns are timed too, and so
    // that the time includes waiting for the lock.
    TimedEnd end(launcher ? "updateCheckForLauncher.////////// cost time:" : "updateCheck.////////// cost time:");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return -1;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    QvfileUpdate update;
    const int code = launcher ? update.update_check_for_launcher(path) : update.update_check(path);
    switch (code) {
      case 0:
        LOG(INFO) << "latest file ver.no need update";
        return 0;
      case 49:
        LOG(INFO) << "old file ver.need update";
        return 1;
      case 50:
        LOG(INFO) << "file version higher than app version, please update the latest app version";
        return -2;
      case 53:
        // The launcher accepts an earlier version as it is. For updateCheck the same code leaves
        // the switch and reaches the "unknown file ver" line, so its caller gets -1 rather than 0.
        if (launcher) {
          LOG(INFO) << "earlier file ver.no need update";
          return 0;
        }
        break;
      default:
        break;
    }
    LOG(INFO) << "unknown file ver.nothing to do. update_check_result:" << code;
    return -1;
  });
}

// Picks the native's name for the log and the PennibrixApi call in upgrade(); a new value needs a
// place in both choices there.
enum class UpgradeKind { kNote, kMark, kSticker };

// updateNoteFile, updateMarkFile and updateStickerFile under the source's lock.
jboolean upgrade(JNIEnv* env, jobject note, jstring jsource, jstring jbackup, UpgradeKind kind) {
  const char* native = kind == UpgradeKind::kNote   ? "updateNoteFile"
                       : kind == UpgradeKind::kMark ? "updateMarkFile"
                                                    : "updateStickerFile";
  return qvjni::withContext(env, note, native, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    const std::string source = jstring2str(env, jsource);
    const std::string backup = jstring2str(env, jbackup);
    LOG(INFO) << "src_path:" << source << "bak_path:" << backup;
    // Taken without kRead, unlike the checks, since the source is about to be changed. It stays in
    // scope until the update call has returned, so the backup test and the update see the same
    // source file.
    qvjni::NoteLock lock(source);
    if (!lock.held()) return JNI_FALSE;
    // The backup path comes from Java: a regular or a new file only, never
    // a link, folder or side-file name.
    if (!is_usable_backup_path(source, backup)) {
      LOG(ERROR) << native << ": backup path is not usable";
      return JNI_FALSE;
    }
    PennibrixApi api;
    // The switch has no default, so a kind without its own case would keep this false and be
    // reported to Java as a failed update.
    bool ok = false;
    switch (kind) {
      case UpgradeKind::kNote: ok = api.update_note_file(&common, source, backup); break;
      case UpgradeKind::kMark: ok = api.update_mark_file(&common, source, backup); break;
      case UpgradeKind::kSticker: ok = api.update_sticker_file(&common, source, backup); break;
    }
    return ok ? JNI_TRUE : JNI_FALSE;
  });
}

// FILE_FEATURE of the file; false, with "load_filefeature fail", when it
// cannot be read.
bool readFileFeature(const std::string& path, Filefeature& file) {
  // The empty path is tested first, so load_filefeature is not called for it. A return of 0 is
  // success; on any other value the caller should not use what is in file.
  if (!path.empty() && QvfileLoad().load_filefeature(path, file) == 0) return true;
  LOG(ERROR) << "load_filefeature fail";
  return false;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL QV_NATIVE(updateCheck)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return updateVerdict(env, jpath, false);
}

JNIEXPORT jint JNICALL QV_NATIVE(updateCheckForLauncher)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return updateVerdict(env, jpath, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(updateNoteFile)(JNIEnv* env, jobject note, jstring jsource, jstring jbackup) {
  return upgrade(env, note, jsource, jbackup, UpgradeKind::kNote);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(updateMarkFile)(JNIEnv* env, jobject note, jstring jsource, jstring jbackup) {
  return upgrade(env, note, jsource, jbackup, UpgradeKind::kMark);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(updateStickerFile)(JNIEnv* env, jobject note, jstring jsource,
                                                        jstring jbackup) {
  return upgrade(env, note, jsource, jbackup, UpgradeKind::kSticker);
}

JNIEXPORT jstring JNICALL QV_NATIVE(fetchFileVersion)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "fetchFileVersion", jstring(nullptr), [&]() -> jstring {
    // Null is the answer for an empty path or a lock that is not held. Text that get_fileversion
    // returns is handed on unjudged; isQseriesFormat is the native that tests it against the known
    // versions.
    qvjni::NativeLog log("get_fileversion", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return nullptr;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    const std::string version = get_fileversion(path);
    LOG(INFO) << "file_version_string:" << version;
    return str2jstring(env, version);
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(fetchAppFileVersion)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  // An empty path and a lock that is not held both answer 0, which is also the fallback given to
  // qvjni::guarded, so 0 has to be read as "no version obtained".
  return qvjni::guarded(env, "fetchAppFileVersion", jint(0), [&]() -> jint {
    qvjni::NativeLog log("get_app_file_version", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return 0;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    const int version = QvfileLoad().get_app_file_version(path);
    LOG(INFO) << "app_file_version:" << version;
    return version;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setAppFileVersion)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint version) {
  return qvjni::guarded(env, "setAppFileVersion", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("set_app_file_version", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " app_version:" << version;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // The test for an empty path comes first in the condition, so set_app_file_version is not
    // called without a path. Both causes end in the same log line and in false.
    if (path.empty() || !QvfileChange().set_app_file_version(path, version)) {
      LOG(ERROR) << "change AppFileVersion error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(isQseriesFormat)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  // Answers: 0 for the current version, 1 for an older known version, 2 for an unreadable header
  // or an unknown version, 3 for a wrong extension, 4 for a missing file or a lock that is not
  // held. The tests run from 4 down, so a missing file with a wrong extension gives 4, not 3.
  return qvjni::guarded(env, "isQseriesFormat", jint(4), [&]() -> jint {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 4;
    // Asked after the lock is held, so a writer that holds the lock finishes before the file is
    // judged missing.
    if (!qvjni::pathExists(path)) {
      LOG(ERROR) << "file_path not exists:" << path;
      return 4;
    }
    std::string folder, name, extension;
    split_path(path, folder, name, extension);
    // Both sides of the comparison are lowered, so the case of the extension in the path does not
    // matter.
    const std::string kind = lower(extension);
    if (kind != lower(QVNOTEFILE) && kind != lower(QVMARKFILE)) {
      LOG(ERROR) << "extension neither note nor mark:" << path;
      return 3;
    }
    const std::string version = get_fileversion(path);
    if (version.empty()) {
      LOG(ERROR) << "file header format wrong:" << path;
      return 2;
    }
    // This test comes before the comparison with QVFILE_VERSION, so the current version must
    // itself be in QVFILE_HISTORY_VERSIONS. If a new version were put only in QVFILE_VERSION,
    // files of that version would be answered with 2 instead of 0.
    if (std::find(QVFILE_HISTORY_VERSIONS.begin(), QVFILE_HISTORY_VERSIONS.end(), version) ==
        QVFILE_HISTORY_VERSIONS.end()) {
      LOG(ERROR) << "illegal file version:" << path;
      return 2;
    }
    return version == QVFILE_VERSION ? 0 : 1;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(nonQseriesFormatUpgrade)(JNIEnv* env, jobject note, jstring jpath) {
  return qvjni::withContext(env, note, "nonQseriesFormatUpgrade", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
                              qvjni::NativeLog log("nonQseriesFormatUpgrade");
                              const std::string path = jstring2str(env, jpath);
                              LOG(INFO) << "file_path:" << path;
                              qvjni::NoteLock lock(path);
                              if (!lock.held()) return JNI_FALSE;
                              // upgrade_non_q_format_file reports success as 0, so the result is
                              // compared with 0 rather than used as a truth value.
                              return QvfileUpdate().upgrade_non_q_format_file(&common, path) == 0 ? JNI_TRUE
                                                                                                  : JNI_FALSE;
                            });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(verifyFileUseful)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "verifyFileUseful", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("verifyFileUseful");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    // False is also the answer when the lock is not held, so a caller should not take false alone
    // as proof that the file is damaged.
    if (!lock.held()) return JNI_FALSE;
    if (!verify_file_useful(path, true)) {
      LOG(ERROR) << "file_path is not normal";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(recoveryQvFile)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "recoveryQvFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("recoveryQvFile");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file path:" << path;
    // The path is passed on without a test for emptiness, and no lock is held at this point.
    // Whatever makes qv_recovery_file give false reaches Java as a plain false.
    if (!PennibrixApi().qv_recovery_file(path)) {
      LOG(ERROR) << "Failed to qv_recovery_file";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(getFileCreateDevice)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "getFileCreateDevice", jint(-1), [&]() -> jint {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return -1;
    Filefeature file;
    if (!readFileFeature(path, file)) return -1;
    const std::string name = file.fetch_machine_type();
    // The file stores a machine name, so the number is found by converting 2 to 5 into names and
    // comparing. A name outside these four gives -1, as an unreadable file does. The range has to
    // stay in step with the one setFileCreateDevice accepts.
    for (int type = 2; type <= 5; ++type) {
      if (name == convert_machine_type(type)) return type;
    }
    return -1;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(setFileCreateDevice)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                          jint machineType) {
  return qvjni::guarded(env, "setFileCreateDevice", jboolean(JNI_FALSE), [&]() -> jboolean {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " machine_type:" << machineType;
    bool ok = false;
    {
      // The inner block ends the lock before the summary line is logged. The early return leaves
      // with nothing written, because the file is changed only after lock() has succeeded.
      FileLock lock(path);
      if (!lock.lock()) {
        LOG(ERROR) << "file_lock fail";
        return JNI_FALSE;
      }
      // A number that names no machine records "T8", as reading it back gives.
      const int type = machineType >= 2 && machineType <= 5 ? machineType : 4;
      ok = !path.empty() && QvfileChange().set_machine_type(path, type);
      if (!ok) LOG(ERROR) << "set_machine_type fail";
      lock.unlock();
    }
    // Logs the number Java passed, not the one recorded: for 9 the line shows 9 while the file was
    // given type 4, and getFileCreateDevice then answers 4.
    LOG(INFO) << "setFileCreateDevice s_file_path:" << path << " i_device_type:" << machineType
              << " return_code:" << (ok ? 1 : 0);
    return ok ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(isOldCreateDevice)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "isOldCreateDevice", jboolean(JNI_FALSE), [&]() -> jboolean {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    // A lock that is not held and a FILE_FEATURE that cannot be read both answer false, the same
    // as a non-zero IS_OLD_APPLY_EQUIPMENT.
    if (!lock.held()) return JNI_FALSE;
    Filefeature file;
    if (!readFileFeature(path, file)) return JNI_FALSE;
    return file.IS_OLD_APPLY_EQUIPMENT == 0 ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(updateFileModiTime)(JNIEnv* env, jclass /*cls*/, jstring jpath) {
  return qvjni::guarded(env, "updateFileModiTime", jboolean(JNI_FALSE), [&]() -> jboolean {
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (path.empty()) {
      LOG(ERROR) << "file_path not exist";
      return JNI_FALSE;
    }
    struct timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
      LOG(ERROR) << "Failed to get current time";
      return JNI_FALSE;
    }
    struct utimbuf times {};
    // Both times get the same whole second and the microseconds are dropped, so a call at 12.9 s
    // stamps 12. Two calls within one second leave the same time, and a caller cannot tell them
    // apart by it.
    times.actime = now.tv_sec;
    times.modtime = now.tv_sec;
    // utime changes an existing file and does not create one, so a path that leads nowhere fails
    // here and returns false.
    if (utime(path.c_str(), &times) != 0) {
      LOG(ERROR) << "update file access time error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
