// The new-file holder that the file creations share (note, mark and
// sticker files, and the destinations of cross-file copies).
#pragma once

#include <string>

#include "qv_basic/qv_fileio.h"

namespace qvcreate {

// The new file: made only when it does not exist ("x": another writer that
// made it meanwhile is not overwritten), removed again unless the creation
// completed.
class NewFile : public QvNewFile {
 public:
  explicit NewFile(const std::string& path) : QvNewFile(path) {}
  bool open() { return QvNewFile::open("wb+x"); }
};

}  // namespace qvcreate
