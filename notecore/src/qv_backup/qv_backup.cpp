// Backup copies.
#include "qv_backup/qv_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_side_name.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

constexpr int kSizeOpenError = 2;
constexpr int kCopyError = 3;
constexpr int kRemoveError = 4;
constexpr int kNoUsableFile = 5;
constexpr int kBackupNotUsable = 6;
constexpr int kFolderError = 26;
constexpr int kCloseError = 27;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool usable(const std::string& path) { return verify_file_useful(path, false); }

// Size by opening, seeking to the end and taking the position. 0, 2 or 27.
int measure(const std::string& path, long& size, const char* openLog, const char* closeLog) {
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << openLog << path;
    return kSizeOpenError;
  }
  size = fseek(fp, 0, SEEK_END) == 0 ? ftell(fp) : -1;
  if (fclose(fp) != 0) {
    LOG(ERROR) << closeLog;
    return kCloseError;
  }
  return size < 0 ? kSizeOpenError : 0;
}

// A plain removal (no folder sync); a missing file is a failed removal.
// 0 or 4.
int removeFile(const std::string& path) {
  if (exists(path) && qv_remove_file(path)) return 0;
  LOG(ERROR) << " remove file failed.errno:" << errno << "errmsg:" << strerror(errno);
  return kRemoveError;
}

// The source copied to the backup path and the copy verified. 0, 3 or 6.
int copyToBackup(const std::string& src, const std::string& backup, const char* successLog) {
  if (!copyFile(src, backup, false)) {
    const int err = errno;
    LOG(ERROR) << "src file:" << src;
    LOG(ERROR) << "backup file:" << backup;
    LOG(ERROR) << "file copy error.errno:" << err << "errmsg:" << strerror(err);
    return kCopyError;
  }
  if (!usable(backup)) {
    LOG(ERROR) << "back file not useful";
    return kBackupNotUsable;
  }
  if (successLog != nullptr) LOG(INFO) << successLog;
  return 0;
}

}  // namespace

int qvbackup::generate_backupfile_by_srcfile(const std::string& src, const std::string& backup) {
  if (exists(backup)) {
    LOG(INFO) << "backup file exist";
    if (usable(backup)) {
      LOG(INFO) << "backup file useful";
      if (usable(src)) {
        LOG(INFO) << "src file exists and useful";
        long backupSize = 0;
        long srcSize = 0;
        int code = measure(backup, backupSize, "open backup_path file error:", "close backup_fp file error");
        if (code == 0) code = measure(src, srcSize, "open src_path file error:", "close src_fp file error");
        if (code != 0) return code;
        // A backup of the source's size is taken as current without reading it.
        if (srcSize == backupSize) return 0;
        LOG(INFO) << " src_file_size:" << srcSize << " backup_file_size:" << backupSize;
        code = removeFile(backup);
        return code != 0 ? code : copyToBackup(src, backup, nullptr);
      }
      // The source is damaged: the backup takes its place. A missing source
      // fails its removal and nothing is restored.
      const int code = removeFile(src);
      if (code != 0) return code;
      if (!copyFile(backup, src, false)) {
        LOG(ERROR) << "backup file copy to src file failed";
        return kCopyError;
      }
      if (!usable(src)) {
        LOG(ERROR) << "new src file not useful";
        return kCopyError;
      }
      LOG(INFO) << "backup file copy to src file success";
      return 0;
    }
  }
  LOG(INFO) << "backup file not exist || backup file exist but not useful";
  if (!exists(src)) {
    LOG(ERROR) << "src file not exist";
    return kNoUsableFile;
  }
  if (!usable(src)) {
    LOG(ERROR) << "src file not useful";
    return kNoUsableFile;
  }
  if (!ensure_directory_for_file(backup)) {
    LOG(ERROR) << "create_directories error";
    return kFolderError;
  }
  if (exists(backup)) {
    const int code = removeFile(backup);
    if (code != 0) return code;
  }
  return copyToBackup(src, backup, "create back file success and useful");
}

bool settle_leftover_side_file(const std::string& path, const std::string& side, const char* kind, int& code) {
  struct stat st {};
  if (stat(side.c_str(), &st) != 0) return true;
  // Only what a rewrite leaves at its side name is ever put back.
  const bool rewrites = qv_side_entry(path, side) == QvSideEntry::kRewrite;
  if (!rewrites) LOG(WARNING) << "side file left in place, not a rewrite's: " << side;
  const bool sideSound = rewrites && verify_file_useful(side, false);
  const bool pathExists = stat(path.c_str(), &st) == 0;
  if (pathExists && verify_file_useful(path, false)) {
    // A sound file at the path is the newest content: the side file only
    // ever holds what the path held before a rewrite that then completed.
    LOG(WARNING) << "leftover " << kind << " file beside a sound file, replaced by this run, sound:" << sideSound;
    return true;
  }
  if (!sideSound) {
    LOG(ERROR) << "leftover " << kind << " file is not sound either, kept for repair";
    code = pathExists ? QV_ERR_MISSING_ELEMENT : QV_ERR_FILE_NOT_EXIST;
    return false;
  }
  if (!qvrename(side.c_str(), path.c_str())) {
    LOG(ERROR) << "leftover " << kind << " file rename error.errno:" << errno << ",errmsg:" << strerror(errno);
    code = QV_ERR_RENAME;
    return false;
  }
  LOG(INFO) << "recovery .note from ." << kind;
  return true;
}
