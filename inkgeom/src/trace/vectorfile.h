// The output of one vectoriser call, named by a path or handed in as a
// stream.
//
// A path is opened here under the rules every output of the library keeps: a
// link at the last name is not followed (O_NOFOLLOW), only a regular file is
// opened (a folder, FIFO, socket or device is refused before a byte is
// written), the open never waits (O_NONBLOCK, cleared before any write) and
// the descriptor is close-on-exec. It is opened as "a+" when appending and as
// "w" otherwise (an existing file is cut only once it passed the checks), and
// closed when the call returns. Write errors are remembered, so a call whose
// text did not all reach the disk reports failure; a file written anew is then
// removed rather than left half written.
//
// A stream stays its caller's: the call writes into it and flushes it. As the
// path's opens would, appending goes after what the stream's file holds and
// writing anew first cuts the stream's file when it is a regular one.
#pragma once

#include <sys/stat.h>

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

// Where a call writes: a path to open, or a stream and the name of its file
// (whose suffix chooses the format; nothing is opened by it).
struct VectorTarget {
  const char* name = nullptr;
  FILE* stream = nullptr;
  bool byPath = true;

  static VectorTarget path(const char* path) { return {path, nullptr, true}; }
  static VectorTarget into(FILE* stream, const char* name) { return {name, stream, false}; }
};

inline void vectorFilePut(FILE* file, const std::string& text) {
  if (file != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

class VectorFile {
 public:
  // Opens the target; logs "fail to open file" when it cannot.
  VectorFile(const VectorTarget& target, bool append);
  ~VectorFile() { close(); }
  VectorFile(const VectorFile&) = delete;
  VectorFile& operator=(const VectorFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  FILE* get() const { return file_; }

  // Ends the call's output: a path's file is closed, a stream flushed. False
  // (logged) when a write, the flush or the close failed.
  bool close();

 private:
  std::string name_;
  bool byPath_;
  bool append_;
  FILE* file_ = nullptr;
  // The file a path's open reached, so a failure removes that file only.
  struct stat opened_ {};
  bool good_ = true;
};
