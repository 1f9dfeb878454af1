// Crash recovery from the side files of risky rewrites.
#include "qv_backup/qv_recovery.h"

#include <sys/stat.h>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_md5.h"
#include "qv_basic/qv_side_name.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "qv_file/qv_file_operation/qv_file_repair.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "tools/ulog.h"

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool isOldestFormat(const std::string& path) {
  return starts_with(get_file_version_oldr7(path), "QV_FILE_RSR_20190529");
}

// Renames `from` over the path. The walk holds the path's lock: the hold
// moves onto the file now there, so no other process takes it meanwhile.
// When it cannot (logged by the lock), the file goes back to `from`, as if
// the rename had failed.
bool putInPlace(const std::string& from, const std::string& path) {
  if (!qvrename(from.c_str(), path.c_str())) return false;
  if (FileLock::hold_rewritten(path)) return true;
  if (!qvrename(path.c_str(), from.c_str())) LOG(ERROR) << "recovery: cannot put back " << from;
  return false;
}

struct SidePaths {
  std::string note;
  std::string defrag;
  std::string update;
  std::string repair;
};

// Whether a rewrite's side file is at the side name: a regular file, or the
// note's own link (moved there by a rewrite of a note whose path is a link).
// Anything else there (a folder, a FIFO, a link to a device, to nothing or
// to another note) is no rewrite's: it is never put at the path, repaired or
// removed, and is logged and left in place.
bool rewriteSide(const std::string& path, const std::string& sidePath) {
  const QvSideEntry entry = qv_side_entry(path, sidePath);
  if (entry == QvSideEntry::kForeign) LOG(WARNING) << "side file left in place, not a rewrite's: " << sidePath;
  return entry == QvSideEntry::kRewrite;
}

// The removal of one side file at the end of a walk; one that is no
// rewrite's stays (see rewriteSide).
bool removeSide(const std::string* path, const std::string& sidePath, const char* errorLog) {
  if (path != nullptr && qv_side_entry(*path, sidePath) == QvSideEntry::kForeign) {
    LOG(WARNING) << "side file left in place, not a rewrite's: " << sidePath;
    return true;
  }
  if (qvremove(sidePath.c_str())) return true;
  LOG(ERROR) << errorLog;
  return false;
}

// remove_defrag_update_repair_files; with `path`, what is no rewrite's at
// the defrag and update names stays.
bool removeSides(const std::string* path, const std::string& defragPath, const std::string& updatePath,
                 const std::string& repairPath) {
  bool ok = removeSide(path, defragPath, "remove defrag error");
  ok = removeSide(path, updatePath, "remove update error") && ok;
  return removeSide(nullptr, repairPath, "remove repair error") && ok;
}

// The side files go only once the file at the path verifies: a side file
// renamed there is checked again, and one that does not verify is kept
// with its siblings (failure).
bool finish(const std::string& path, const SidePaths& side, const char* successLog) {
  if (!verify_file_useful(path, false)) {
    LOG(ERROR) << "recovered file does not verify, side files kept";
    return false;
  }
  if (!removeSides(&side.note, side.defrag, side.update, side.repair)) {
    LOG(ERROR) << "remove_defrag_update_repair_files error";
    return false;
  }
  // A sound file at the path: a merge into it stopped before its rename
  // left nothing worth keeping (its sources are untouched).
  remove_stale_merge_work(path);
  if (successLog != nullptr) LOG(INFO) << successLog;
  return true;
}

struct SideTexts {
  const char* useful;
  const char* recovered;
  const char* unuseful;
  const char* repaired;
  const char* recoveredAfterRepair;
  const char* repairFailed;
};

constexpr SideTexts kDefragTexts{"defrag file exists and useful",    "recovery from defrag success",
                                 "defrag file exists and unuseful",  "repair defrag file success",
                                 "recovery from repaired defrag success", "Failed to repair .defrag"};
constexpr SideTexts kUpdateTexts{"update file exists and useful",    "recovery from update success",
                                 "update file exists and unuseful",  "repair update file success",
                                 "recovery from repaired update success", "Failed to repair .update"};

// One side file tried over the path; `done` is set when the walk ends with
// the returned result.
bool trySide(const std::string& path, const std::string& sidePath, const SidePaths& side, const SideTexts& texts,
             bool& done) {
  done = false;
  // The oldest format's upgrade leaves its old file here: a whole copy that
  // no check of the current format takes, put back as it is.
  if (isOldestFormat(sidePath)) {
    if (!putInPlace(sidePath, path)) return false;
    done = true;
    LOG(INFO) << "recovery of the oldest format file from its side file";
    return removeSides(&side.note, side.defrag, side.update, side.repair);
  }
  const char* success = texts.recovered;
  if (verify_file_useful(sidePath, false)) {
    LOG(INFO) << texts.useful;
  } else {
    LOG(INFO) << texts.unuseful;
    if (!QvFileRepair::repair_qv_file(sidePath)) {
      LOG(ERROR) << texts.repairFailed;
      return false;
    }
    LOG(INFO) << texts.repaired;
    success = texts.recoveredAfterRepair;
  }
  if (!putInPlace(sidePath, path)) return false;
  done = true;
  return finish(path, side, success);
}

}  // namespace

bool remove_defrag_update_repair_files(const std::string& defragPath, const std::string& updatePath,
                                       const std::string& repairPath) {
  return removeSides(nullptr, defragPath, updatePath, repairPath);
}

namespace {

// Brings a file back to a missing path: a side file renamed there, or a
// stopped merge into it finished (or its work files removed). All under the
// path's lock (`lock`, taken here and kept for the rest of the walk), held
// in the process only as nothing is there yet, then moved onto the file
// put in place or found there: a merge into the path running in the
// process holds that lock while its work file grows, so it is waited for
// and its work file is left alone; one running in another process holds
// its work file, and is waited for by that file (await_merge_into). Only a
// rewrite's side file is put back (rewriteSide). False with
// "recovery failed" when nothing comes back. `restored` stays false when a
// file is at the path once the lock is held (the merge finished) and
// nothing was done; `oldest` tells that the file put back is of the oldest
// format.
bool restoreMissing(const std::string& path, const SidePaths& side, FileLock& lock, bool& restored, bool& oldest) {
  restored = false;
  oldest = false;
  if (!lock.lock()) {
    LOG(ERROR) << "file_lock error";
    return false;
  }
  await_merge_into(path);
  if (exists(path)) return FileLock::hold_rewritten(path);
  if (rewriteSide(path, side.defrag) && putInPlace(side.defrag, path)) {
    LOG(INFO) << "recovery .note from .defrag";
  } else if (rewriteSide(path, side.update) && putInPlace(side.update, path)) {
    LOG(INFO) << "recovery .note from .update";
  } else if (!finish_stopped_merge(path)) {
    // A merge into the path stopped before its file was whole leaves no
    // trace behind either: its sources are untouched.
    LOG(ERROR) << "recovery failed";
    return false;
  }
  restored = true;
  oldest = isOldestFormat(path);
  if (oldest) LOG(INFO) << "old R7 file format QV_FILE_RSR_20190529 put back";
  return true;
}

}  // namespace

bool PennibrixApi::qv_recovery_file(std::string path) {
  const SidePaths side{path, path + ".defrag", path + ".update", path + QV_REPAIR_SIDE_SUFFIX};
  FileLock lock(path);
  bool restored = false;
  if (!exists(path)) {
    bool oldest = false;
    if (!restoreMissing(path, side, lock, restored, oldest)) return false;
    if (oldest) return true;
    // The file put back is checked like any other below.
  }
  // A header that names no kind is left alone unless a side file is there:
  // a rewrite stopped inside the new file's header leaves exactly that.
  bool unknownHeader = false;
  if (!restored) {
    if (isOldestFormat(path)) {
      // An upgrade of this format stopped inside its move aside may leave
      // the same file under both names: the side copy then goes.
      if (qv_side_entry(path, side.update) == QvSideEntry::kRewrite && isOldestFormat(side.update)) {
        const std::string md5 = calculateFileMD5(path);
        if (!md5.empty() && md5 == calculateFileMD5(side.update) && !qvremove(side.update.c_str())) {
          LOG(ERROR) << "remove update error";
          return false;
        }
      }
      LOG(INFO) << "old R7 file format QV_FILE_RSR_20190529, skip recovery";
      return true;
    }
    const std::string tag = get_file_type(path);
    if (!starts_with(tag, QVNOTEFILE) && !starts_with(tag, QVMARKFILE) && !starts_with(tag, QVSTICKERFILE)) {
      LOG(ERROR) << "unsupported file header for recovery, header: " << get_file_version_oldr7(path) << ", file_type: " << tag;
      if (!rewriteSide(path, side.defrag) && !rewriteSide(path, side.update)) return false;
      unknownHeader = true;
    }
  }
  if (!lock.is_locked() && !lock.lock()) {
    LOG(ERROR) << "file_lock error";
    return false;
  }
  // An in-place upgrade stopped inside its header or tail write.
  if (!unknownHeader) {
    restore_torn_update_header(path);
    restore_torn_update_tail(path);
  }
  const bool defragExists = rewriteSide(path, side.defrag);
  const bool updateExists = rewriteSide(path, side.update);
  if (!unknownHeader) {
    if (verify_file_useful(path, false)) {
      LOG(INFO) << "note file exists and useful";
      return finish(path, side, nullptr);
    }
    LOG(INFO) << "note file exists and unuseful, need repair";
    const bool repaired = QvFileRepair::repair_qv_file(path);
    // The repair may have put its copy back over the path: the hold moves
    // onto it.
    if (!FileLock::hold_rewritten(path)) return false;
    if (repaired) {
      LOG(INFO) << "repair origin file success";
      return finish(path, side, nullptr);
    }
    LOG(ERROR) << "Failed to repair .note";
  }
  bool done = false;
  if (defragExists) {
    const bool ok = trySide(path, side.defrag, side, kDefragTexts, done);
    if (done) return ok;
  }
  if (updateExists) {
    const bool ok = trySide(path, side.update, side, kUpdateTexts, done);
    if (done) return ok;
  }
  LOG(WARNING) << "all repair processes failed";
  return false;
}
