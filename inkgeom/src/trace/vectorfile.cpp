// The vectoriser's output file: a path opened only as a regular file, without
// following a link or waiting, or a caller's stream readied for appending or
// writing anew; closing reports any lost write and removes a half-written new
// file.
#include "vectorfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Opens `path` for one call's output under the rules of vectorfile.h; null
// (errno set) when it cannot. `opened` gets the file that was opened.
FILE* openOutput(const char* path, bool append, struct stat& opened) {
  // A device is never opened (an open can act on one); a link is left to
  // the open, which refuses it at the last name.
  struct stat st {};
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  const int access = append ? O_RDWR | O_APPEND : O_WRONLY;
  const int fd = ::open(path, access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  int err = 0;
  if (fstat(fd, &opened) != 0) {
    err = errno;
  } else if (!S_ISREG(opened.st_mode)) {
    err = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err == 0 && !append && opened.st_size > 0 && ftruncate(fd, 0) != 0) err = errno;
  FILE* file = err == 0 ? fdopen(fd, append ? "a+" : "w") : nullptr;
  if (file == nullptr) {
    if (err == 0) err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}

// Readies a caller's stream as the path's opens ready a file: appending goes
// to the end, writing anew cuts a regular file first.
bool readyStream(FILE* stream, bool append) {
  if (stream == nullptr) return false;
  if (append) {
    // A stream that cannot seek (a pipe) is written where it stands.
    (void)fseeko(stream, 0, SEEK_END);
    return true;
  }
  const int fd = fileno(stream);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  return std::fflush(stream) == 0 && ftruncate(fd, 0) == 0 && fseeko(stream, 0, SEEK_SET) == 0;
}

}  // namespace

VectorFile::VectorFile(const VectorTarget& target, bool append)
    : name_(target.name != nullptr ? target.name : ""), byPath_(target.byPath), append_(append) {
  if (byPath_) {
    file_ = target.name != nullptr ? openOutput(target.name, append, opened_) : nullptr;
  } else if (readyStream(target.stream, append)) {
    file_ = target.stream;
  }
  if (file_ == nullptr) LOG(ERROR) << "fail to open file";
}

bool VectorFile::close() {
  if (file_ == nullptr) return good_;
  FILE* file = file_;
  file_ = nullptr;
  if (byPath_) {
    const bool written = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    good_ = written && closed;
  } else {
    good_ = std::fflush(file) == 0 && std::ferror(file) == 0;
  }
  if (!good_) {
    LOG(ERROR) << "fail to write file " << name_;
    // Only the file this call opened goes, never what took its name since.
    struct stat now {};
    if (byPath_ && !append_ && lstat(name_.c_str(), &now) == 0 && now.st_dev == opened_.st_dev &&
        now.st_ino == opened_.st_ino) {
      unlink(name_.c_str());
    }
  }
  return good_;
}
