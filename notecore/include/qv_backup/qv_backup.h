// Backup copies of note, mark and sticker files (class qvbackup): makes sure
// that a verified copy of a file exists at a path the caller chooses, and
// puts a usable copy back in the source's place when the source itself is
// damaged. Usable means: passes verify_file_useful without the extension
// check. No lock is taken; the callers hold the source's FileLock.
#pragma once

#include <string>

class qvbackup {
 public:
  qvbackup() {}

  // 0 when on return a usable backup exists and the source is usable (or
  // was just restored from the backup); else 2 (a size could not be
  // measured), 3 (a copy failed, or the restored source is not usable),
  // 4 (a removal failed), 5 (neither a usable backup nor a usable source),
  // 6 (the new backup is not usable), 26 (the backup's folder cannot be made)
  // or 27 (a measuring stream could not be closed).
  int generate_backupfile_by_srcfile(const std::string& src_path, const std::string& backup_path);
};

// A side file (`side`, the path with ".defrag" or ".update" appended) that an
// interrupted rewrite left, looked at before a new rewrite of `path`: beside
// a sound file it is stale (that rewrite completed) and stays for the new
// run to replace; beside a missing or unsound file a sound side file is put
// back at the path; an unsound one is kept for repair and the run must
// stop. `kind` names the side file in the log lines ("defrag", "update").
// False, with `code`, when the run must stop.
bool settle_leftover_side_file(const std::string& path, const std::string& side, const char* kind, int& code);
