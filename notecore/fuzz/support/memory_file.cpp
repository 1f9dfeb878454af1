/*
 * Both classes acquire their resource in the constructor, abort the process if that fails, and
 * release it in the destructor, so one object can serve input after input.
 */
#include "support/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fuzzsupport {

MemoryFile::MemoryFile() {
  fd_ = memfd_create("fuzz-input", 0);
  if (fd_ < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) close(fd_);
}

bool MemoryFile::assign(const uint8_t* data, size_t size) {
  // Emptying first drops the tail of a longer earlier input: 10 bytes after 50 leave a 10-byte
  // file.
  if (ftruncate(fd_, 0) != 0) return false;
  size_t done = 0;
  while (done < size) {
    // A short write resumes at done: after 4 of 10 bytes, the next call writes 6 at offset 4.
    ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

FILE* MemoryFile::openRead() const { return std::fopen(path_.c_str(), "rb"); }

ScratchDir::ScratchDir() {
  // A memory file system where there is one: extraction syncs every file.
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec) || access(base.c_str(), W_OK) != 0)
    base = std::filesystem::temp_directory_path(ec);
  std::string tmpl = (base / "inknote-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X inside tmpl itself, so path_ is copied only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::clear() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
}

}  // namespace fuzzsupport
