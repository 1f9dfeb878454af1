// Natives of PenniBrixNote for the main road of a note's life: creating note
// and mark files, loading a page into the note context, deciding whether it
// must be saved, saving it, defragmenting, replaying the stroke journal after
// an abnormal end and making a verified backup copy. Every native that
// writes holds the path's FileLock for its whole work; the page loads and
// the save decision hold it shared, so that they wait for a save or a
// defragmentation of the same note instead of reading it half written. A
// page load that found a sound file removes the work files a stopped merge
// into that path left beside it. A page load marks the context before its
// first step and only a load that succeeds clears the mark; a marked context
// is never saved (the journal stays) until then.
#include <jni.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "native-lib.h"
#include "qv_backup/qv_backup.h"
#include "qv_backup/qv_file_defrag.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_jni.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

constexpr const char* kUnusedTrailFound = "unuse trail find, need save and delete trail";
constexpr const char* kNoNeedSave = "trails not changed,no restore and refund, no need save";

// A stroke whose status marks it erased or dropped (-4 does not count).
bool hasUnusedTrail(const QvCommon& common) {
  for (auto it = common.PAGETRAILS.rbegin(); it != common.PAGETRAILS.rend(); ++it) {
    if (it->m_trailStatus < 0 && it->m_trailStatus != -4) return true;
  }
  return false;
}

bool anyDrawingLayerFlagged(const QvCommon& common) {
  return common.SAVE_MAINLAYER || common.SAVE_LAYER1 || common.SAVE_LAYER2 || common.SAVE_LAYER3;
}

// Removes a stroke journal or backup copy a native is done with. Only a
// regular file or a link is removed, never a folder and never the note
// itself: the path comes from Java. A path with nothing at it is fine.
void removeLeftover(const std::string& leftover, const std::string& notePath, const char* failText) {
  if (leftover.empty() || leftover == "none") return;
  struct stat st {};
  if (lstat(leftover.c_str(), &st) != 0) return;
  if (leftover == notePath || S_ISDIR(st.st_mode)) {
    LOG(ERROR) << failText << " (refused): " << leftover;
    return;
  }
  if (!qv_remove_file(leftover)) LOG(ERROR) << failText;
}

// A backup path from Java: "none" or empty (no copy), a regular file or a
// new path, never a link, folder or side-file name.
bool usableBackup(const std::string& path, const std::string& backup) {
  if (is_usable_backup_path(path, backup)) return true;
  LOG(ERROR) << "backup path is not usable";
  return false;
}

// defragFile and defragFileForMark.
jboolean defrag(JNIEnv* env, jstring jpath, jstring jbackup, bool mark) {
  const char* native = mark ? "defragFileForMark" : "defragFile";
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log(native, !mark, mark ? qvjni::EndLine::kNone : qvjni::EndLine::kWithTime);
    QV_TIMER timer;
    struct MarkEnd {
      bool on;
      QV_TIMER& timer;
      ~MarkEnd() {
        if (on) LOG(INFO) << "defragFileForMark end.////////// cost time:" << timer.duration();
      }
    } markEnd{mark, timer};
    if (mark) LOG(INFO) << "defragFileForMark begin.//////////";
    const std::string path = jstring2str(env, jpath);
    const std::string backup = jstring2str(env, jbackup);
    if (mark) {
      LOG(INFO) << "mark_path:" << path << " backup_mark_path:" << backup;
    } else {
      LOG(INFO) << "note_path_string:" << path << " bak_note_path_string:" << backup;
    }
    if (qvjni::anyNull({jpath}, native)) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (!usableBackup(path, backup)) return JNI_FALSE;
    QvFileDefrag defrag;
    const int code = mark ? defrag.defrag_mark_file(path, backup, 0) : defrag.defrag_note_file(path, backup, 0);
    if (code != 0) {
      LOG(ERROR) << (mark ? "defrag_mark_file error" : "defrag_note_file error");
      return JNI_FALSE;
    }
    removeLeftover(backup, path, "remove backup file failed");
    return JNI_TRUE;
  });
}

// loadNoteDataFromFile and loadMarkDataFromFile: the journal of the last run
// replayed into the file.
jboolean replayJournal(JNIEnv* env, jobject note, jstring jpath, jstring jjournal, int page, bool mark) {
  const char* native = mark ? "loadMarkDataFromFile" : "loadNoteDataFromFile";
  return qvjni::withContext(env, note, native, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log(native, true, mark ? qvjni::EndLine::kPlain : qvjni::EndLine::kWithTime);
    const std::string path = jstring2str(env, jpath);
    const std::string journal = jstring2str(env, jjournal);
    if (mark) {
      LOG(INFO) << "mark_path:" << path << " page_num:" << page << " tmp_mark_path:" << journal;
    } else {
      LOG(INFO) << "note_path:" << path << " tmp_path:" << journal;
    }
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty() || journal.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    if (!qvjni::pathExists(journal)) {
      LOG(INFO) << (mark ? "MARK temp file not exist" : "note temp file not exist");
      return JNI_TRUE;
    }
    if (journal == path) {
      LOG(ERROR) << "journal path is the file itself";
      return JNI_FALSE;
    }
    QvfileChange change;
    const bool ok = mark ? change.load_markdata_from_tmpfile(&common, path, journal, page)
                         : change.load_notedata_from_tmpfile(&common, path, journal);
    if (!ok) {
      LOG(ERROR) << (mark ? "loadMarkDataFromFile failed" : "loadNoteDataFromFile failed");
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// createNote and createMark refuse an existing path; the creation removes
// what it wrote when it fails, so no half-written file is left.
bool refuseExisting(const std::string& path, const char* text) {
  if (!qvjni::pathExists(path)) return false;
  LOG(ERROR) << text;
  return true;
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL QV_NATIVE(createNote)(JNIEnv* env, jobject note, jstring jpath, jstring jstyle,
                                                 jstring jdefault, jstring jmd5, jint orientation) {
  return qvjni::withContext(env, note, "createNote", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("createNote");
    const std::string path = jstring2str(env, jpath);
    const std::string style = jstring2str(env, jstyle);
    const std::string name = jstring2str(env, jdefault);
    const std::string md5 = jstring2str(env, jmd5);
    LOG(INFO) << "note_path:" << path << " style_path:" << style << " default_style:" << name
              << " default_style_md5:" << md5 << " page_orientation:" << orientation;
    if (qvjni::anyNull({jpath}, "createNote")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (refuseExisting(path, "note_path already exists")) return JNI_FALSE;
    if (orientation != 1000 && orientation != 1090 && orientation != 1180 && orientation != 1270) {
      LOG(ERROR) << "page_orientation error";
      return JNI_FALSE;
    }
    if (QvFileCreate().create_note(&common, path, style, MACHINETYPE, name, md5, orientation) != 0) {
      LOG(ERROR) << "create_note error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(createMark)(JNIEnv* env, jobject note, jstring jpath) {
  return qvjni::withContext(env, note, "createMark", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("createMark", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "mark_path:" << path;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (refuseExisting(path, "mark_path already exists")) return JNI_FALSE;
    if (QvFileCreate().create_mark(&common, path, MACHINETYPE) != 0) {
      LOG(ERROR) << "create_mark error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(isNeedSaveFile)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                     jint caseFlag) {
  return qvjni::withContext(env, note, "isNeedSaveFile", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("isNeedSaveFile");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "path:" << path << " page:" << page << " case flag:" << caseFlag;
    common.log_layer_save_flag();
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    PagefeatureReadFlag flags;
    flags.totalpath = true;
    flags.totalpath_header = true;
    Pagefeature record;
    if (!qvjni::readPage(path, page, flags, record)) return JNI_FALSE;
    const int stored = record.totalpath_trail_num;
    const int held = static_cast<int>(common.PAGETRAILS.size());
    if (stored != held) {
      LOG(INFO) << "pathSize:" << stored << " pageSize:" << held;
      LOG(INFO) << "trails changed, need save. next check layer save flag";
      if (anyDrawingLayerFlagged(common)) {
        LOG(INFO) << "layer save flag true, need save";
        return JNI_TRUE;
      }
      LOG(INFO) << "layer save flag all false, no need save";
      return JNI_FALSE;
    }
    if (common.UNSAVED_STEPS != 0) {
      LOG(INFO) << "restore and refund, need save";
      return JNI_TRUE;
    }
    if (caseFlag == 1 && hasUnusedTrail(common)) {
      LOG(INFO) << kUnusedTrailFound;
      return JNI_TRUE;
    }
    LOG(INFO) << kNoNeedSave;
    return JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(isNeedDefragTrails)(JNIEnv* env, jobject note, jstring jpath, jint page) {
  return qvjni::withContext(env, note, "isNeedDefragTrails", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
                              qvjni::NativeLog log("isNeedDefragTrails");
                              LOG(INFO) << "path:" << jstring2str(env, jpath) << " page:" << page;
                              common.log_layer_save_flag();
                              if (hasUnusedTrail(common)) {
                                LOG(INFO) << kUnusedTrailFound;
                                return JNI_TRUE;
                              }
                              LOG(INFO) << kNoNeedSave;
                              return JNI_FALSE;
                            });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(saveCurrentLayers)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                        jstring jlayers, jstring jjournal, jboolean defragFlag) {
  return qvjni::withContext(env, note, "saveCurrentLayers", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("saveCurrentLayers");
    const std::string path = jstring2str(env, jpath);
    const std::string layers = jstring2str(env, jlayers);
    const std::string journal = jstring2str(env, jjournal);
    LOG(INFO) << "path:" << path << " page:" << page << " layer:" << layers << " tmppath:" << journal
              << " defragflag:" << (defragFlag ? 1 : 0);
    common.log_layer_save_flag();
    if (qvjni::anyNull({jpath}, "saveCurrentLayers")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // What a failed load left is no page: neither written nor taken for a
    // page without changes, so the journal and the steps stay.
    if (common.page_write_refused("saveCurrentLayers")) return JNI_FALSE;
    if (!anyDrawingLayerFlagged(common)) {
      LOG(INFO) << "page no need save";
      common.UNSAVED_STEPS = 0;
      removeLeftover(journal, path, "remove tmpfile failed");
      return JNI_TRUE;
    }
    if (!QvfileChange().save_note_page(&common, path, page, layers, common.PAGETRAILS, MACHINETYPE,
                                       common.ROTATION_TYPE, defragFlag == JNI_TRUE)) {
      LOG(ERROR) << "save_note_page error";
      return JNI_FALSE;
    }
    removeLeftover(journal, path, "remove tmpfile failed");
    common.UNSAVED_STEPS = 0;
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(saveMarkData)(JNIEnv* env, jobject note, jstring jpath, jstring jjournal,
                                                   jint page, jboolean defragFlag) {
  return qvjni::withContext(env, note, "saveMarkData", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("saveMarkData");
    const std::string path = jstring2str(env, jpath);
    const std::string journal = jstring2str(env, jjournal);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " tmp_mark_path:" << journal
              << " defrag_trails_flag:" << (defragFlag ? 1 : 0);
    common.log_layer_save_flag();
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    LOG(INFO) << "TRIMMING_RECT_CV:" << qvjni::rectText(common.TRIMMING_RECT_CV) << " ROTATION_TYPE:" << common.ROTATION_TYPE;
    if (!QvfileChange().save_note_page(&common, path, page, "MAINLAYER", common.PAGETRAILS, MACHINETYPE,
                                       common.ROTATION_TYPE, defragFlag == JNI_TRUE)) {
      LOG(ERROR) << "save_note_page error";
      return JNI_FALSE;
    }
    removeLeftover(journal, path, "删除笔迹临时文件失败");
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(defragFile)(JNIEnv* env, jclass /*cls*/, jstring jpath, jstring jbackup) {
  return defrag(env, jpath, jbackup, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(defragFileForMark)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                        jstring jbackup) {
  return defrag(env, jpath, jbackup, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadCurrentLayers)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                        jstring jlayers) {
  return qvjni::withContext(env, note, "loadCurrentLayers", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("loadCurrentLayers");
    const std::string path = jstring2str(env, jpath);
    const std::string layers = jstring2str(env, jlayers);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " layers:" << layers;
    // Whichever step fails, the context no longer holds a page that may be
    // written: only a load that succeeds clears the mark.
    common.PAGE_LOAD_FAILED = true;
    // Taken first: a defragmentation moves the note away while it runs.
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (!qvjni::pathExists(path)) {
      LOG(ERROR) << "note_path error";
      return JNI_FALSE;
    }
    if (layers.empty()) {
      LOG(ERROR) << "layers is empty";
      return JNI_FALSE;
    }
    common.reset_cimages();
    const int code = QvfileLoad().load_note_page(&common, path, page, layers, common.ROTATION_TYPE, MACHINETYPE, false);
    common.log_layer_save_flag();
    if (code != 0) {
      LOG(ERROR) << "load_note_page error";
      return JNI_FALSE;
    }
    remove_stale_merge_work(path);
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkCurrentLayers)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                            jboolean trimming) {
  return qvjni::withContext(env, note, "loadMarkCurrentLayers", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
                              qvjni::NativeLog log("loadMarkCurrentLayers");
                              const std::string path = jstring2str(env, jpath);
                              LOG(INFO) << "mark_path:" << path << " page_num:" << page
                                        << " trimming_flag:" << (trimming ? 1 : 0);
                              // Cleared only by a load that succeeds.
                              common.PAGE_LOAD_FAILED = true;
                              if (path.empty()) {
                                LOG(ERROR) << "para is empty";
                                return JNI_FALSE;
                              }
                              if (trimming) {
                                LOG(INFO) << "this is trimming. TRIMMING_RECT_CV:"
                                          << qvjni::rectText(common.TRIMMING_RECT_CV);
                              } else {
                                LOG(INFO) << "this is not trimming";
                              }
                              qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
                              if (!lock.held()) return JNI_FALSE;
                              if (QvfileLoad().load_note_page(&common, path, page, "MAINLAYER", common.ROTATION_TYPE,
                                                              MACHINETYPE, trimming == JNI_TRUE) != 0) {
                                LOG(ERROR) << "load_note_page error";
                                return JNI_FALSE;
                              }
                              remove_stale_merge_work(path);
                              return JNI_TRUE;
                            });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadNoteDataFromFile)(JNIEnv* env, jobject note, jstring jpath,
                                                           jstring jjournal) {
  return replayJournal(env, note, jpath, jjournal, 0, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(loadMarkDataFromFile)(JNIEnv* env, jobject note, jstring jpath,
                                                           jstring jjournal, jint page) {
  return replayJournal(env, note, jpath, jjournal, page, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateBackupfileBySrcfile)(JNIEnv* env, jclass /*cls*/, jstring jsource,
                                                                  jstring jbackup) {
  return qvjni::guarded(env, "generateBackupfileBySrcfile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generate_backupfile_by_srcfile");
    const std::string source = jstring2str(env, jsource);
    const std::string backup = jstring2str(env, jbackup);
    LOG(INFO) << "src_file_path:" << source << " backup_file_path:" << backup;
    qvjni::NoteLock lock(source);
    if (!lock.held()) return JNI_FALSE;
    if (source.empty() || backup.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    if (backup == "none" || !usableBackup(source, backup)) {
      LOG(ERROR) << "generate_backupfile_by_srcfile error";
      return JNI_FALSE;
    }
    if (qvbackup().generate_backupfile_by_srcfile(source, backup) != 0) {
      LOG(ERROR) << "generate_backupfile_by_srcfile error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
