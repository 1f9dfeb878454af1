// The output file of one vectoriser call: opened with "a+" when appending and
// "w" otherwise, closed when the call returns. Write errors are remembered so
// that a call whose text did not all reach the disk reports failure, and a
// file the call created is then removed rather than left half written.
#pragma once

#include <cstdio>
#include <string>

#include "tools/ulog.h"

// Maker named in the comment line of SVG documents (build settings).
#ifndef VECTOR_MAKER_NAME
#define VECTOR_MAKER_NAME "Kelvo"
#endif
#ifndef VECTOR_MAKER_ADDRESS
#define VECTOR_MAKER_ADDRESS "www.kelvo.com"
#endif

inline void vectorFilePut(FILE* file, const std::string& text) {
  if (file != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

class VectorFile {
 public:
  VectorFile(const char* path, bool append) : path_(path), append_(append) {
    file_ = std::fopen(path, append ? "a+" : "w");
    if (file_ == nullptr) LOG(ERROR) << "fail to open file";
  }
  ~VectorFile() { close(); }
  VectorFile(const VectorFile&) = delete;
  VectorFile& operator=(const VectorFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  FILE* get() const { return file_; }

  // Closes the file; false when a write or the close failed.
  bool close() {
    if (file_ == nullptr) return good_;
    const bool written = std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    good_ = written && closed;
    if (!good_) {
      LOG(ERROR) << "fail to write file " << path_;
      if (!append_) std::remove(path_.c_str());
    }
    return good_;
  }

 private:
  std::string path_;
  bool append_;
  FILE* file_ = nullptr;
  bool good_ = true;
};
