// The input of a fuzz target as a file that the engine's path-based readers
// can open: an in-memory file (memfd) reached through /proc/self/fd, written
// anew for each input, so no input touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzsupport {

class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the file's bytes; false when the write fails.
  bool assign(const uint8_t* data, size_t size);
  // A path that opens the file ("/proc/self/fd/<n>").
  const std::string& path() const { return path_; }
  // A fresh read-only stream at offset 0 (the caller closes it), or null.
  FILE* openRead() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// A fresh empty folder under the temporary folder; removes it with
// everything in it when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Removes everything inside the folder.
  void clear();

 private:
  std::string path_;
};

}  // namespace fuzzsupport
