// The new-file holder that the file creations share (note, mark and
// sticker files, and the destinations of cross-file copies).
#pragma once

#include <cstdio>
#include <string>

namespace qvcreate {

// The new file: made with "wb+" only when it does not exist ("x": another
// writer that made it meanwhile is not overwritten), removed again unless the
// creation completed.
class NewFile {
 public:
  explicit NewFile(const std::string& path) : path_(path) {}
  ~NewFile() {
    if (fp_ != nullptr) fclose(fp_);
    if (opened_ && !kept_) remove(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool open() {
    fp_ = fopen(path_.c_str(), "wb+x");
    opened_ = fp_ != nullptr;
    return opened_;
  }
  FILE*& fp() { return fp_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  FILE* fp_ = nullptr;
  bool opened_ = false;
  bool kept_ = false;
};

}  // namespace qvcreate
