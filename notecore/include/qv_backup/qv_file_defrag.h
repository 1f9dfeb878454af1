// Defragmentation (class QvFileDefrag): rewrites a note or mark file into a
// compact copy holding only what its current index reaches, in a fixed
// order, optionally converting every page's strokes between the two
// draw-version families.
//
// The old file is kept under the side name path + ".defrag" while the new
// one is written at the path; the side file goes only after the new file is
// synced and verified. A failure puts the old file back at the path. A crash
// leaves the side file for crash recovery. A side file left by an earlier
// interrupted run is never removed unread: it is put back at the path when
// the path holds no usable file, and kept when neither is usable.
//
// No lock is taken here: callers hold the path's FileLock around the call;
// that hold is moved onto the new file before the side file goes
// (FileLock::hold_rewritten).
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

class QvFileDefrag {
 public:
  // Process flags: 0 compacts only, 1 also converts the strokes to the
  // anti-aliased draw versions, 2 converts them back. An empty backup path
  // or "none" makes no backup copy first.
  // Results: 0; 21 no file; 24 bad flag; 5 the file is not sound or the
  // backup failed; 37 the rename aside failed; after it (old file restored):
  // 31 header, 1 open, 14 index, 13 a module load, 18 a write, 33 the final
  // sync, 35 the new file not sound.
  int defrag_note_file(std::string path, std::string backup_path, int process_flag);
  // The same for mark files (MAINLAYER only; page numbers kept, gaps
  // included).
  int defrag_mark_file(std::string path, std::string backup_path, int process_flag);
};

// Converts a page's strokes for a process flag and tells whether its layers
// must be redrawn: 1 converts to the anti-aliased versions when some stroke
// has draw version 1 or 400; 2 converts back when none has; 0 never.
bool reset_trails_drawversion_by_type(std::vector<TrailContainer>& trails, int type);
